/*
   fileio.ch - modes and values of the low-level file functions
   (FOpen, FCreate, FSeek, FError ...).
*/

#ifndef _FILEIO_CH
#define _FILEIO_CH

// FOpen() access
#define FO_READ          0
#define FO_WRITE         1
#define FO_READWRITE     2

// FOpen() sharing, added to the access
#define FO_COMPAT        0
#define FO_EXCLUSIVE    16
#define FO_DENYWRITE    32
#define FO_DENYREAD     48
#define FO_DENYNONE     64
#define FO_SHARED       64

// FCreate() attributes
#define FC_NORMAL        0
#define FC_READONLY      1
#define FC_HIDDEN        2
#define FC_SYSTEM        4

// FSeek() origin
#define FS_SET           0
#define FS_RELATIVE      1
#define FS_END           2

// answer of a failed FOpen()/FCreate()
#define F_ERROR         (-1)

#endif
