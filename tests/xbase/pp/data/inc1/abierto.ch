#ifdef ALGO
#define DENTRO 1
