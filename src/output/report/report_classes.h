// The report classes scripts create by name: TReport, TRColumn, TRGroup,
// TRLine, the text page device TRFile and the line file TTxtFile.
#pragma once

namespace zx::xbase {
class Registry;
}

namespace zx::output {

void registerReportClasses(xbase::Registry& reg);

// One per file.
void defineReportClass(xbase::Registry& reg);    // report_classes.cpp
void definePartClasses(xbase::Registry& reg);    // report_parts.cpp
void defineTextFileClasses(xbase::Registry& reg);  // text_file_classes.cpp

}  // namespace zx::output
