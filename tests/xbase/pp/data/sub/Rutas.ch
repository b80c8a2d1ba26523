#define RUTA "sub"
