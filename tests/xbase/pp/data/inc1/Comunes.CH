/* Comunes.CH: found before inc2/comunes.ch */
#define ORIGEN "inc1"
#xcommand SALUDA <x> => MsgInfo( "Hola " + <x> )
x := "this line is not code of the program"
