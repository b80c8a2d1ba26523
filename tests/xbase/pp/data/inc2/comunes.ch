#define ORIGEN "inc2"
