#include "xbase/io/zip_archive.h"

#include <gtest/gtest.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <algorithm>

#include "platform/codec.h"
#include "support/temp_folder.h"

namespace zx::xbase::io {
namespace {

using namespace zx::platform::literals;
using test_support::slurp;
using test_support::WorkFolder;

// Writes an archive whose entries are named exactly as given, as another
// program (or an attacker) could write it.
void writeRawZip(const std::filesystem::path& p,
                 const std::vector<std::pair<std::string, std::string>>& entries) {
    zipFile zf = zipOpen64(p.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zf, nullptr);
    for (const auto& [name, data] : entries) {
        zip_fileinfo zi{};
        ASSERT_EQ(zipOpenNewFileInZip(zf, name.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr,
                                      Z_DEFLATED, 6),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zf, data.data(), static_cast<unsigned>(data.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zf), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);
}

std::vector<std::string> refusedNames(const UnzipResult& r) {
    std::vector<std::string> out;
    for (const auto& x : r.refused) out.push_back(x.name);
    return out;
}

TEST(ZipArchive, ZipSlipEntriesAreRefusedWhileGoodOnesExtract) {
    WorkFolder w;
    writeRawZip(w / "malo.zip", {{"bueno.txt", "ok"},
                                 {"../x", "fuera"},
                                 {"/abs", "absoluto"},
                                 {"sub/../../escape.txt", "fuera"},
                                 {"..\\win.txt", "fuera"},
                                 {"C:\\windows\\evil.txt", "fuera"},
                                 {"carpeta/dentro.txt", "dentro"}});
    const auto target = w.folder("destino/aqui");
    const UnzipResult r = unzipArchive(w / "malo.zip", target);

    EXPECT_FALSE(r.ok());
    EXPECT_EQ(refusedNames(r), (std::vector<std::string>{"../x", "/abs", "sub/../../escape.txt",
                                                          "..\\win.txt", "C:\\windows\\evil.txt"}));
    for (const auto& x : r.refused) EXPECT_FALSE(x.reason.empty());
    EXPECT_EQ(r.extracted.size(), 2u);
    EXPECT_EQ(slurp(target / "bueno.txt"), "ok");
    EXPECT_EQ(slurp(target / "carpeta/dentro.txt"), "dentro");
    EXPECT_FALSE(std::filesystem::exists(w / "destino/x"));
    EXPECT_FALSE(std::filesystem::exists(w / "destino/escape.txt"));
    EXPECT_FALSE(std::filesystem::exists(w / "destino/win.txt"));
    EXPECT_FALSE(std::filesystem::exists("/abs"));
    // Nothing but the two good entries was written anywhere below the work folder.
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(w.path()))
        if (e.is_regular_file()) files.push_back(e.path().lexically_relative(w.path()).string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"destino/aqui/bueno.txt", "destino/aqui/carpeta/dentro.txt",
                                               "malo.zip"}));
}

TEST(ZipArchive, CreateAtLevelNineKeepsFoldersAndUnzipRestoresThem) {
    WorkFolder w;
    const std::string big(300000, 'A');
    w.file("fuente/zxtablas.dbf", big);
    w.file("fuente/datadbf/zxcampos.dbf", "campos");
    w.file("fuente/datadbf/sub/Año.txt", "acentos");
    w.folder("fuente/vacia");
    zipFolder(w / "paquete.zip", w / "fuente");

    const auto entries = listZip(w / "paquete.zip");
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{std::string("datadbf/sub/Año.txt"_w), "datadbf/zxcampos.dbf", "vacia/",
                                               "zxtablas.dbf"}));
    const auto dbf = std::find_if(entries.begin(), entries.end(),
                                  [](const ZipEntryInfo& e) { return e.name == "zxtablas.dbf"; });
    ASSERT_NE(dbf, entries.end());
    EXPECT_EQ(dbf->size, big.size());
    EXPECT_LT(dbf->compressedSize, 2000u);  // deflated hard
    EXPECT_TRUE(entries[2].isFolder);

    const UnzipResult r = unzipArchive(w / "paquete.zip", w / "DESTINO");
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.extracted.size(), 3u);
    EXPECT_EQ(slurp(w / "DESTINO/zxtablas.dbf"), big);
    EXPECT_EQ(slurp(w / "DESTINO/datadbf/sub/Año.txt"), "acentos");
    EXPECT_TRUE(std::filesystem::is_directory(w / "DESTINO/vacia"));
}

TEST(ZipArchive, ZipFilesStoresPathsRelativeToTheBase) {
    WorkFolder w;
    w.file("base/rtf/uno.rtf", "1");
    w.file("base/dos.rtf", "2");
    zipFiles(w / "sel.zip", w / "base", {"rtf/uno.rtf", w / "base/dos.rtf"});
    const auto entries = listZip(w / "sel.zip");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "rtf/uno.rtf");
    EXPECT_EQ(entries[1].name, "dos.rtf");

    EXPECT_THROW(zipFiles(w / "mal.zip", w / "base", {w / "sel.zip"}), ZipError);
    EXPECT_THROW(zipFiles(w / "mal.zip", w / "base", {"noesta.rtf"}), ZipError);
    EXPECT_FALSE(std::filesystem::exists(w / "mal.zip"));
}

TEST(ZipArchive, EntriesUnderGivenNamesAndSelectedExtraction) {
    WorkFolder w;
    w.file("a.txt", "A");
    w.file("lejos/b.txt", "B");
    zipEntries(w / "nombres.zip", {{w / "a.txt", "uno/a.txt"}, {w / "lejos/b.txt", std::string("Año\\b.txt"_w)}});
    const auto entries = listZip(w / "nombres.zip");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].name, "Año/b.txt"_w);
    EXPECT_THROW(zipEntries(w / "mal.zip", {{w / "a.txt", "../a.txt"}}), ZipError);
    EXPECT_FALSE(std::filesystem::exists(w / "mal.zip"));

    const UnzipResult r = unzipArchive(w / "nombres.zip", w / "sel", true,
                                       [](const std::string& name) { return name == "Año/b.txt"_w; });
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.extracted.size(), 1u);
    EXPECT_EQ(slurp(w / "sel/Año/b.txt"), "B");
    EXPECT_FALSE(std::filesystem::exists(w / "sel/uno"));
}

TEST(ZipArchive, UnzipWithoutFoldersStillConfinesNames) {
    WorkFolder w;
    writeRawZip(w / "plano.zip", {{"a/b/uno.txt", "1"}, {"dos.txt", "2"}, {"../../tres.txt", "3"}});
    const UnzipResult r = unzipArchive(w / "plano.zip", w / "out", false);
    EXPECT_EQ(refusedNames(r), (std::vector<std::string>{"../../tres.txt"}));
    EXPECT_EQ(slurp(w / "out/uno.txt"), "1");
    EXPECT_EQ(slurp(w / "out/dos.txt"), "2");
    EXPECT_FALSE(std::filesystem::exists(w / "out/a"));
}

TEST(ZipArchive, BadArchivesFailClearly) {
    WorkFolder w;
    w.file("falso.zip", "esto no es un zip");
    EXPECT_THROW(listZip(w / "falso.zip"), ZipError);
    EXPECT_THROW(unzipArchive(w / "falso.zip", w / "out"), ZipError);
    EXPECT_THROW(listZip(w / "noesta.zip"), ZipError);

    // A damaged entry is refused; the file it would replace stays as it was.
    std::string noise(5000, '\0');
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919 + i / 13) & 0xFF);
    writeRawZip(w / "dañado.zip", {{"datos.txt", noise}});
    std::string raw = slurp(w / "dañado.zip");
    const auto at = raw.find("datos.txt") + 9 + 100;  // inside the deflated data
    raw[at] ^= 0x5A;
    raw[at + 1] ^= 0x5A;
    w.file("dañado.zip", raw);
    w.file("out2/datos.txt", "previo");
    const UnzipResult r = unzipArchive(w / "dañado.zip", w / "out2");
    EXPECT_EQ(refusedNames(r), (std::vector<std::string>{"datos.txt"}));
    EXPECT_EQ(slurp(w / "out2/datos.txt"), "previo");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(w / "out2"), {}), 1);
}

}  // namespace
}  // namespace zx::xbase::io
