// The xBase names of the run time's file, folder, compression, zip, base64,
// JSON, regular-expression, socket, process and pcode-module functions.
//
// FILE FERASE FRENAME FCREATE FOPEN FREAD FREADSTR FWRITE FSEEK FCLOSE
// FERROR MEMOREAD MEMOWRIT HB_MEMOREAD HB_MEMOWRIT DIRECTORY MAKEDIR
// DIRREMOVE DIRCHANGE CURDIR __COPYFILE FILEDATE FILETIME FILESIZE
// HB_ZCOMPRESS HB_ZUNCOMPRESS HB_ZCOMPRESSBOUND HB_COMPRESS HB_UNCOMPRESS
// HB_ZIPFILE HB_UNZIPFILE HB_GETFILESINZIP HB_BASE64ENCODE HB_BASE64DECODE
// HB_JSONENCODE HB_JSONDECODE HB_REGEX HB_REGEXMATCH HB_REGEXHAS
// HB_REGEXLIKE HB_REGEXALL HB_REGEXCOMP HB_ISREGEX, the HB_INET* socket
// functions (also without the HB_ prefix), HB_PROCESSRUN __RUN, HRBLOAD
// HRBRELEASE HB_HRBLOAD HB_HRBUNLOAD HB_HRBRUN HB_HRBDO HB_HRBGETFUNSYM.
#pragma once

namespace zx::xbase {
class Registry;
}

namespace zx::xbase::io {

void registerIoFunctions(Registry& reg);

// One group each (registerIoFunctions calls them all).
void registerFileFunctions(Registry& reg);
void registerCompressionFunctions(Registry& reg);
void registerJsonFunctions(Registry& reg);
void registerRegexFunctions(Registry& reg);
void registerSocketFunctions(Registry& reg);
void registerProcessFunctions(Registry& reg);
void registerHrbFunctions(Registry& reg);

}  // namespace zx::xbase::io
