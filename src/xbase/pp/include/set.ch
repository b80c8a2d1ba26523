/*
   set.ch - numbers of the settings that Set() reads and changes.

   Set( <nSetting> [, <xNewValue>] ) answers the setting's value and, with
   a second argument, changes it. Logical settings also take "ON"/"OFF".
*/

#ifndef _SET_CH
#define _SET_CH

#define _SET_EXACT          1   // string comparison with = is exact
#define _SET_FIXED          2   // numbers shown with _SET_DECIMALS decimals
#define _SET_DECIMALS       3   // decimals shown for calculated numbers
#define _SET_DATEFORMAT     4   // date picture, e.g. "dd/mm/yyyy"
#define _SET_EPOCH          5   // first year of the century window
#define _SET_PATH           6   // folders searched for files to open
#define _SET_DEFAULT        7   // folder for new files
#define _SET_EXCLUSIVE      8   // tables open exclusive by default
#define _SET_SOFTSEEK       9   // a failed seek stops at the next key
#define _SET_UNIQUE        10   // new indexes keep unique keys only
#define _SET_DELETED       11   // deleted records are skipped
#define _SET_CANCEL        12
#define _SET_DEBUG         13
#define _SET_TYPEAHEAD     14
#define _SET_COLOR         15
#define _SET_CURSOR        16
#define _SET_CONSOLE       17
#define _SET_ALTERNATE     18
#define _SET_ALTFILE       19
#define _SET_DEVICE        20
#define _SET_EXTRA         21
#define _SET_EXTRAFILE     22
#define _SET_PRINTER       23
#define _SET_PRINTFILE     24
#define _SET_MARGIN        25
#define _SET_BELL          26
#define _SET_CONFIRM       27
#define _SET_ESCAPE        28
#define _SET_INSERT        29
#define _SET_EXIT          30
#define _SET_INTENSITY     31
#define _SET_SCOREBOARD    32
#define _SET_DELIMITERS    33
#define _SET_DELIMCHARS    34
#define _SET_WRAP          35
#define _SET_MESSAGE       36
#define _SET_MCENTER       37
#define _SET_SCROLLBREAK   38
#define _SET_EVENTMASK     39
#define _SET_VIDEOMODE     40
#define _SET_MBLOCKSIZE    41
#define _SET_MFILEEXT      42
#define _SET_STRICTREAD    43
#define _SET_OPTIMIZE      44
#define _SET_AUTOPEN       45
#define _SET_AUTORDER      46
#define _SET_AUTOSHARE     47

#define _SET_COUNT         47

#endif
