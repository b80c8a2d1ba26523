#include "solo2.ch"
#define ANIDA SOLO2 + 1
