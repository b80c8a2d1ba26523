#define BIEN 1
// una linea
#defino MAL
