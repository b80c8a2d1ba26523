/*
   std.ch - the standard commands of Zentrix scripts.

   Loaded into the preprocessor when it starts, so every script has these
   commands without including anything. Each command becomes calls of the
   runtime's standard functions (memory variables, settings, output, files)
   or of the local table engine (work areas, records, indexes).

   Variable declarations (LOCAL, STATIC, PRIVATE, PUBLIC, PARAMETERS) and
   the flow statements (IF, DO CASE, DO WHILE, FOR ...) belong to the script
   compiler and are not commands here.

   Of two rules that both fit a statement the one written later wins, so
   the general form of a command comes first and its special forms after it.
*/

#include "set.ch"
#include "fileio.ch"
#include "error.ch"
#include "dbstruct.ch"
#include "directry.ch"
#include "common.ch"

/* ---- Output ------------------------------------------------------------ */

#command ?  [<items,...>]     => QOut( <items> )
#command ?? [<items,...>]     => QQOut( <items> )


/* ---- Memory variables -------------------------------------------------- */

// STORE 0 TO nA, nB  gives  nA := nB := 0
#command STORE <value> TO <var1> [, <varN>]   => <var1> := [<varN> :=] <value>

#command RELEASE <names,...>                  => __MVXRelease( <"names"> )
#command RELEASE ALL                          => __MVRelease( "*", .T. )
#command RELEASE ALL LIKE <(mask)>            => __MVRelease( <(mask)>, .T. )
#command RELEASE ALL EXCEPT <(mask)>          => __MVRelease( <(mask)>, .F. )

#command SAVE TO <(file)> [ALL]               => __MVSave( <(file)>, "*", .T. )
#command SAVE TO <(file)> ALL LIKE <(mask)>   => __MVSave( <(file)>, <(mask)>, .T. )
#command SAVE TO <(file)> ALL EXCEPT <(mask)> => __MVSave( <(file)>, <(mask)>, .F. )
#command SAVE ALL LIKE <(mask)> TO <(file)>   => __MVSave( <(file)>, <(mask)>, .T. )
#command SAVE ALL EXCEPT <(mask)> TO <(file)> => __MVSave( <(file)>, <(mask)>, .F. )

#command RESTORE FROM <(file)> [<add: ADDITIVE>] => __MVRestore( <(file)>, <.add.> )

// DEFAULT nSize TO 10, cName TO ""  (an argument left out takes the value)
#xcommand DEFAULT <var1> TO <value1> [, <varN> TO <valueN>] ;
       => IIF( <var1> == NIL, <var1> := <value1>, NIL ) ;
       [; IIF( <varN> == NIL, <varN> := <valueN>, NIL )]
#xcommand DEFAULT <var1> := <value1> [, <varN> := <valueN>] ;
       => IIF( <var1> == NIL, <var1> := <value1>, NIL ) ;
       [; IIF( <varN> == NIL, <varN> := <valueN>, NIL )]


/* ---- Settings ---------------------------------------------------------- */

// A logical setting takes ON, OFF, a macro holding "ON"/"OFF", or a
// logical expression in brackets.
#command SET EXACT <x:ON,OFF,&>        => Set( _SET_EXACT, <(x)> )
#command SET EXACT (<x>)               => Set( _SET_EXACT, <x> )
#command SET FIXED <x:ON,OFF,&>        => Set( _SET_FIXED, <(x)> )
#command SET FIXED (<x>)               => Set( _SET_FIXED, <x> )
#command SET DELETED <x:ON,OFF,&>      => Set( _SET_DELETED, <(x)> )
#command SET DELETED (<x>)             => Set( _SET_DELETED, <x> )
#command SET SOFTSEEK <x:ON,OFF,&>     => Set( _SET_SOFTSEEK, <(x)> )
#command SET SOFTSEEK (<x>)            => Set( _SET_SOFTSEEK, <x> )
#command SET EXCLUSIVE <x:ON,OFF,&>    => Set( _SET_EXCLUSIVE, <(x)> )
#command SET EXCLUSIVE (<x>)           => Set( _SET_EXCLUSIVE, <x> )
#command SET UNIQUE <x:ON,OFF,&>       => Set( _SET_UNIQUE, <(x)> )
#command SET UNIQUE (<x>)              => Set( _SET_UNIQUE, <x> )
#command SET CONFIRM <x:ON,OFF,&>      => Set( _SET_CONFIRM, <(x)> )
#command SET CONFIRM (<x>)             => Set( _SET_CONFIRM, <x> )
#command SET ESCAPE <x:ON,OFF,&>       => Set( _SET_ESCAPE, <(x)> )
#command SET ESCAPE (<x>)              => Set( _SET_ESCAPE, <x> )
#command SET CONSOLE <x:ON,OFF,&>      => Set( _SET_CONSOLE, <(x)> )
#command SET CONSOLE (<x>)             => Set( _SET_CONSOLE, <x> )
#command SET BELL <x:ON,OFF,&>         => Set( _SET_BELL, <(x)> )
#command SET BELL (<x>)                => Set( _SET_BELL, <x> )

// The century shows in dates with four digits for the year.
#command SET CENTURY <x:ON,OFF,&>      => __SetCentury( <(x)> )
#command SET CENTURY (<x>)             => __SetCentury( <x> )
#command SET EPOCH TO <year>           => Set( _SET_EPOCH, <year> )

#command SET DECIMALS TO               => Set( _SET_DECIMALS, 0 )
#command SET DECIMALS TO <x>           => Set( _SET_DECIMALS, <x> )

// Date formats by country; the year has four digits under SET CENTURY ON.
#command SET DATE FORMAT [TO] <fmt>    => Set( _SET_DATEFORMAT, <fmt> )
#command SET DATE [TO] AMERICAN        => Set( _SET_DATEFORMAT, IIF( __SetCentury(), "mm/dd/yyyy", "mm/dd/yy" ) )
#command SET DATE [TO] ANSI            => Set( _SET_DATEFORMAT, IIF( __SetCentury(), "yyyy.mm.dd", "yy.mm.dd" ) )
#command SET DATE [TO] BRITISH         => Set( _SET_DATEFORMAT, IIF( __SetCentury(), "dd/mm/yyyy", "dd/mm/yy" ) )
#command SET DATE [TO] FRENCH          => Set( _SET_DATEFORMAT, IIF( __SetCentury(), "dd/mm/yyyy", "dd/mm/yy" ) )
#command SET DATE [TO] GERMAN          => Set( _SET_DATEFORMAT, IIF( __SetCentury(), "dd.mm.yyyy", "dd.mm.yy" ) )
#command SET DATE [TO] ITALIAN         => Set( _SET_DATEFORMAT, IIF( __SetCentury(), "dd-mm-yyyy", "dd-mm-yy" ) )
#command SET DATE [TO] JAPANESE        => Set( _SET_DATEFORMAT, IIF( __SetCentury(), "yyyy/mm/dd", "yy/mm/dd" ) )
#command SET DATE [TO] USA             => Set( _SET_DATEFORMAT, IIF( __SetCentury(), "mm-dd-yyyy", "mm-dd-yy" ) )

#command SET PATH TO                   => Set( _SET_PATH, "" )
#command SET PATH TO <*path*>          => Set( _SET_PATH, #<path> )
#command SET PATH TO (<path>)          => Set( _SET_PATH, <path> )
#command SET DEFAULT TO                => Set( _SET_DEFAULT, "" )
#command SET DEFAULT TO <(folder)>     => Set( _SET_DEFAULT, <(folder)> )
#command SET COLOR TO [<*colors*>]       => SetColor( #<colors> )
#command SET COLOR TO (<colors>)         => SetColor( <colors> )


/* ---- Work areas -------------------------------------------------------- */

#command USE                           => dbCloseArea()
#command USE <(db)> [VIA <rdd>] [ALIAS <a>] [<new: NEW>] [<ex: EXCLUSIVE>] ;
             [<sh: SHARED>] [<ro: READONLY>] [INDEX <(index1)> [, <(indexN)>]] ;
      => dbUseArea( <.new.>, <rdd>, <(db)>, <(a)>, ;
                    IIF( <.sh.> .OR. <.ex.>, !<.ex.>, NIL ), <.ro.> ) ;
         [; ordListAdd( <(index1)> )] [; ordListAdd( <(indexN)> )]

#command SELECT <(area)>               => dbSelectArea( <(area)> )

#command CLOSE                         => dbCloseArea()
#command CLOSE <alias>                 => <alias>->( dbCloseArea() )
#command CLOSE ALL                     => dbCloseAll()
#command CLOSE DATABASES               => dbCloseAll()
#command CLOSE INDEXES                 => ordListClear()

#command COMMIT                        => dbCommitAll()
#command UNLOCK                        => dbUnlock()
#command UNLOCK ALL                    => dbUnlockAll()


/* ---- Moving in a table ------------------------------------------------- */

#command GO <n>                        => dbGoto( <n> )
#command GOTO <n>                      => dbGoto( <n> )
#command GO TOP                        => dbGoTop()
#command GOTO TOP                      => dbGoTop()
#command GO BOTTOM                     => dbGoBottom()
#command GOTO BOTTOM                   => dbGoBottom()

#command SKIP                          => dbSkip( 1 )
#command SKIP <n>                      => dbSkip( <n> )
#command SKIP ALIAS <a>                => <a>->( dbSkip( 1 ) )
#command SKIP <n> ALIAS <a>            => <a>->( dbSkip( <n> ) )

// SOFTSEEK stops at the next key when there is no equal one; LAST finds
// the last of equal keys.
#command SEEK <key> [<soft: SOFTSEEK>] [<last: LAST>] ;
      => dbSeek( <key>, IIF( <.soft.>, .T., NIL ), <.last.> )

#command LOCATE [FOR <for>] [WHILE <while>] [NEXT <next>] [RECORD <rec>] ;
                [<rest: REST>] [ALL] ;
      => __dbLocate( <{for}>, <{while}>, <next>, <rec>, <.rest.> )
#command CONTINUE                      => __dbContinue()


/* ---- Changing records -------------------------------------------------- */

#command APPEND BLANK                  => dbAppend()

// With a scope (FOR, WHILE, NEXT, RECORD, REST, ALL) the assignments run
// for each record of the scope; without one, on the current record.
#command REPLACE [<f1> WITH <x1> [, <fN> WITH <xN>]] ;
                 [FOR <for>] [WHILE <while>] [NEXT <next>] [RECORD <rec>] ;
                 [<rest: REST>] [ALL] ;
      => DBEval( {|| FIELD-><f1> := <x1>[, FIELD-><fN> := <xN>]}, ;
                 <{for}>, <{while}>, <next>, <rec>, <.rest.> )
#command REPLACE <f1> WITH <x1> [, <fN> WITH <xN>] ;
      => FIELD-><f1> := <x1> [; FIELD-><fN> := <xN>]

#command DELETE [FOR <for>] [WHILE <while>] [NEXT <next>] [RECORD <rec>] ;
                [<rest: REST>] [ALL] ;
      => DBEval( {|| dbDelete()}, <{for}>, <{while}>, <next>, <rec>, <.rest.> )
#command DELETE                        => dbDelete()

#command RECALL [FOR <for>] [WHILE <while>] [NEXT <next>] [RECORD <rec>] ;
                [<rest: REST>] [ALL] ;
      => DBEval( {|| dbRecall()}, <{for}>, <{while}>, <next>, <rec>, <.rest.> )
#command RECALL                        => dbRecall()

#command PACK                          => __dbPack()
#command ZAP                           => __dbZap()


/* ---- Indexes ----------------------------------------------------------- */

// ordCondSet( cFor, bFor, lAll, bWhile, bEval, nEvery, nStart, nNext,
//             nRecord, lRest, lDescend ) is called only when a condition or
// DESCENDING is given; ordCreate( cBag, cTag, cKey, bKey, lUnique ) builds.
#command INDEX ON <key> [TAG <(tag)>] [TO <(bag)>] [FOR <for>] [WHILE <while>] ;
                [<u: UNIQUE>] [ASCENDING] [<d: DESCENDING>] ;
      => [ordCondSet( <"for">, <{for}>, NIL, <{while}>, NIL, NIL, NIL, NIL, NIL, NIL, <.d.> ) ;] ;
         ordCreate( <(bag)>, <(tag)>, <"key">, <{key}>, [<.u.>] )

#command SET INDEX TO [<(index1)> [, <(indexN)>]] [<add: ADDITIVE>] ;
      => IIF( <.add.>, NIL, ordListClear() ) ;
         [; ordListAdd( <(index1)> )] [; ordListAdd( <(indexN)> )]

#command SET ORDER TO                  => ordSetFocus( 0 )
#command SET ORDER TO <n>              => ordSetFocus( <n> )
#command SET ORDER TO TAG <(tag)> [IN <(bag)>] => ordSetFocus( <(tag)>[, <(bag)>] )

#command REINDEX                       => ordListRebuild()

#command SET FILTER TO                 => dbClearFilter()
#command SET FILTER TO <cond>          => dbSetFilter( <{cond}>, <"cond"> )
#command SET FILTER TO <cond: &>       => IIF( Empty( <(cond)> ), dbClearFilter(), ;
                                               dbSetFilter( <{cond}>, <(cond)> ) )


/* ---- Files and programs ------------------------------------------------ */

#command COPY FILE <(src)> TO <(dest)> => __CopyFile( <(src)>, <(dest)> )
#command ERASE <(file)>                => FErase( <(file)> )
#command DELETE FILE <(file)>          => FErase( <(file)> )
#command RENAME <(old)> TO <(new)>     => FRename( <(old)>, <(new)> )

// The command line is split into the program and its arguments; no shell
// reads it.
#command RUN <*cmd*>                   => __Run( #<cmd> )
#command RUN (<cmd>)                   => __Run( <cmd> )


/* ---- Keyboard and end ------------------------------------------------- */

#command KEYBOARD <text>               => __Keyboard( <text> )
#command CLEAR TYPEAHEAD               => __Keyboard()
#command QUIT                          => __Quit()
