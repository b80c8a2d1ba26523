/*
   dbstruct.ch - positions in the rows of dbStruct() and dbCreate().
*/

#ifndef _DBSTRUCT_CH
#define _DBSTRUCT_CH

#define DBS_NAME   1
#define DBS_TYPE   2
#define DBS_LEN    3
#define DBS_DEC    4

#define DBS_ALEN   4

#endif
