#define SOLO2 2
