#xcommand LARGO <a> ;
          [, <b>] ;
      => Largo( <a>[, <b>] )
/* un comentario
#define NO_CUENTA 1
*/
#ifdef __FIVESCRIPT__
#define CON_SCRIPT 1
#else
#define SIN_SCRIPT 1
#endif
