#include "output/xls_writer.h"

#include <cmath>
#include <cstring>

#include "platform/codec.h"

namespace zx::output {

using namespace zx::platform::literals;

namespace {

void put16(std::string& s, unsigned v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}

}  // namespace

std::unique_ptr<XlsWriter> XlsWriter::create(const std::filesystem::path& file, const std::vector<std::string>& pictures,
                                             std::string& error) {
    std::unique_ptr<XlsWriter> x(new XlsWriter());
    if (!x->out_.create(file)) {
        error = x->out_.error();
        return nullptr;
    }
    x->record(0x0009, std::string("\x05\x00\x10\x00", 4));  // BOF: version 5, worksheet
    x->record(0x0042, std::string("\xE4\x04", 2));          // CODEPAGE: Windows-1252
    x->record(0x000D, std::string("\x00\x00", 2));          // CALCMODE
    x->record(0x000C, std::string("\x01\x00", 2));          // CALCCOUNT
    if (!pictures.empty()) {
        x->record(0x0040, std::string("\x00\x00", 2));
        x->record(0x001F, std::string("\x01\x00", 2));      // FORMATCOUNT
        x->record(0x001E, std::string("\x07General", 8));   // FORMAT 0
        for (const std::string& p : pictures) {
            const std::string text = p.substr(0, 255);
            x->record(0x001E, std::string(1, static_cast<char>(text.size())) + text);
        }
    }
    return x;
}

void XlsWriter::record(std::uint16_t id, std::string_view data) {
    std::string head;
    put16(head, id);
    put16(head, static_cast<unsigned>(data.size()));
    out_.put(head);
    out_.put(data);
}

std::string XlsWriter::styleBytes(const CellStyle& s) {
    std::string b(3, '\0');
    b[1] = static_cast<char>(((s.font & 3) << 6) | (s.format & 63));
    b[2] = static_cast<char>((s.align & 7) | (s.borders ? 0x78 : 0) | (s.shaded ? 0x80 : 0));
    return b;
}

std::string XlsWriter::positionBytes(int row, int column) {
    std::string b;
    put16(b, static_cast<unsigned>(row - 1));
    put16(b, static_cast<unsigned>(column - 1));
    return b;
}

bool XlsWriter::validCell(int row, int column, std::string& error) {
    if (row < 1 || row > kMaxRows) {
        error = "Fila fuera de la hoja (1 a 16384): " + std::to_string(row);
        return false;
    }
    if (column < 1 || column > kMaxColumns) {
        error = "Columna fuera de la hoja (1 a 256): " + std::to_string(column);
        return false;
    }
    return true;
}

bool XlsWriter::isInteger(double v) { return v >= 0 && v <= 65535 && v == std::floor(v); }

void XlsWriter::integer(int row, int column, const CellStyle& style, std::uint16_t value) {
    std::string d = positionBytes(row, column) + styleBytes(style);
    put16(d, value);
    record(0x0002, d);
}

void XlsWriter::number(int row, int column, const CellStyle& style, double value) {
    std::string d = positionBytes(row, column) + styleBytes(style);
    unsigned char bytes[8];
    std::memcpy(bytes, &value, 8);  // IEEE 754, little-endian on this platform
    d.append(reinterpret_cast<const char*>(bytes), 8);
    record(0x0003, d);
}

void XlsWriter::label(int row, int column, const CellStyle& style, std::string_view text) {
    text = text.substr(0, 255);
    std::string d = positionBytes(row, column) + styleBytes(style);
    d += static_cast<char>(text.size());
    d += text;
    record(0x0004, d);
}

void XlsWriter::boolean(int row, int column, const CellStyle& style, bool value) {
    std::string d = positionBytes(row, column) + styleBytes(style);
    d += static_cast<char>(value ? 1 : 0);
    d += '\0';
    record(0x0005, d);
}

void XlsWriter::note(int row, int column, std::string_view text) {
    text = text.substr(0, 2048);
    std::string d = positionBytes(row, column);
    put16(d, static_cast<unsigned>(text.size()));
    d += text;
    record(0x001C, d);
}

void XlsWriter::height(int row, double points) {
    std::string d;
    put16(d, static_cast<unsigned>(row - 1));
    put16(d, 0);
    put16(d, 0);
    put16(d, static_cast<unsigned>(std::lround(points * 20)));
    d.append(8, '\0');
    record(0x0008, d);
}

void XlsWriter::width(int first, int last, double characters) {
    std::string d;
    d += static_cast<char>(first - 1);
    d += static_cast<char>(last - 1);
    put16(d, static_cast<unsigned>(std::lround((characters + 0.72) * 256)));
    record(0x0024, d);
}

bool XlsWriter::close() {
    record(0x001B, std::string("\x00\x00", 2));  // HORIZONTALPAGEBREAKS
    record(0x001A, std::string("\x00\x00", 2));  // VERTICALPAGEBREAKS
    record(0x0012, std::string("\x00\x00", 2));  // PROTECT
    record(0x000A, {});                          // EOF
    return out_.commit();
}

}  // namespace zx::output
