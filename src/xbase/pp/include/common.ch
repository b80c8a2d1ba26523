/*
   common.ch - small helpers: truth words and type tests.
*/

#ifndef _COMMON_CH
#define _COMMON_CH

#define TRUE    .T.
#define FALSE   .F.
#define YES     .T.
#define NO      .F.

#translate ISNIL( <v> )        => ( (<v>) == NIL )
#translate ISARRAY( <v> )      => ( ValType( <v> ) == "A" )
#translate ISBLOCK( <v> )      => ( ValType( <v> ) == "B" )
#translate ISCHARACTER( <v> )  => ( ValType( <v> ) $ "CM" )
#translate ISDATE( <v> )       => ( ValType( <v> ) == "D" )
#translate ISLOGICAL( <v> )    => ( ValType( <v> ) == "L" )
#translate ISMEMO( <v> )       => ( ValType( <v> ) == "M" )
#translate ISNUMBER( <v> )     => ( ValType( <v> ) == "N" )
#translate ISOBJECT( <v> )     => ( ValType( <v> ) == "O" )

#endif
