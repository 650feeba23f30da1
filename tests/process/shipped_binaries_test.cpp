// The binaries as the bundle ships them, read as files: the executable
// exports the core's 17 callback entry points by name, and every binary is
// stripped, naming the file beside the bundle that keeps its debug information.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "host_paths.h"
#include "temp_dir.h"

namespace {

using ov::test::builtBundleDir;
using ov::test::readFile;

// Just enough of the PE format to list sections and exported names.
class PeFile {
 public:
  // Reads the whole file into bytes_, and sets nt_ only if both the DOS magic and the NT signature
  // match, so valid() is false for a short or foreign file. The headers are always read with the
  // 64-bit layout.
  explicit PeFile(const std::filesystem::path& path) : bytes_(readFile(path)) {
    const auto* dos = at<IMAGE_DOS_HEADER>(0);
    if (!dos || dos->e_magic != IMAGE_DOS_SIGNATURE) return;
    nt_ = at<IMAGE_NT_HEADERS64>(static_cast<std::size_t>(dos->e_lfanew));
    if (!nt_ || nt_->Signature != IMAGE_NT_SIGNATURE) nt_ = nullptr;
  }

  bool valid() const { return nt_ != nullptr; }

  // Section names, long ones ("/4") resolved through the COFF string table.
  std::set<std::string> sectionNames() const {
    std::set<std::string> names;
    for (const IMAGE_SECTION_HEADER& s : sections()) {
      // A section name fills all 8 bytes with no terminating NUL when it is 8 characters long, so
      // strnlen caps the read there.
      std::string name(reinterpret_cast<const char*>(s.Name), strnlen(reinterpret_cast<const char*>(s.Name), 8));
      if (name.starts_with("/")) {
        // The COFF string table starts right after the symbol table, whose records are 18 bytes
        // each. With PointerToSymbolTable 0x2000 and 10 symbols, the table is at 0x20B4, and "/4"
        // resolves to 0x20B8, just past the table's 4-byte size field.
        const std::size_t table = nt_->FileHeader.PointerToSymbolTable + nt_->FileHeader.NumberOfSymbols * 18u;
        const std::size_t offset = table + std::stoul(name.substr(1));
        // An offset past the end gives a placeholder name instead of throwing, so a bad table
        // shows up as a name mismatch. c_str() stops at the first NUL, or at the string's own
        // terminator at the end of the buffer.
        name = offset < bytes_.size() ? std::string(bytes_.c_str() + offset) : "(unreadable " + name + ")";
      }
      names.insert(name);
    }
    return names;
  }

  std::set<std::string> exportedNames() const {
    std::set<std::string> names;
    const auto& dir = nt_->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    const auto* exports = at<IMAGE_EXPORT_DIRECTORY>(fileOffset(dir.VirtualAddress));
    // A zero-size directory or an unmapped address (fileOffset returns bytes_.size(), which at()
    // rejects) gives an empty set.
    if (dir.Size == 0 || !exports) return names;
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
      // AddressOfNames is the RVA of an array of name RVAs, one DWORD per name. A truncated array
      // ends the loop early.
      const auto* rva = at<DWORD>(fileOffset(exports->AddressOfNames) + i * sizeof(DWORD));
      if (!rva) break;
      const std::size_t name = fileOffset(*rva);
      if (name < bytes_.size()) names.insert(bytes_.c_str() + name);
    }
    return names;
  }

 private:
  template <class T>
  const T* at(std::size_t offset) const {
    // The check is split into two comparisons so that offset + sizeof(T) cannot overflow.
    if (offset > bytes_.size() || bytes_.size() - offset < sizeof(T)) return nullptr;
    return reinterpret_cast<const T*>(bytes_.data() + offset);
  }

  struct Sections {
    const IMAGE_SECTION_HEADER* first;
    std::size_t count;
    const IMAGE_SECTION_HEADER* begin() const { return first; }
    const IMAGE_SECTION_HEADER* end() const { return first + count; }
  };
  Sections sections() const {
    const auto* first = IMAGE_FIRST_SECTION(nt_);
    const std::size_t offset = reinterpret_cast<const char*>(first) - bytes_.data();
    const std::size_t count = nt_->FileHeader.NumberOfSections;
    // A section table that runs past the file yields no sections rather than reading out of
    // bounds.
    if (offset + count * sizeof(IMAGE_SECTION_HEADER) > bytes_.size()) return {first, 0};
    return {first, count};
  }

  // Maps an RVA through the section that holds it. For example, with VirtualAddress 0x3000 and
  // PointerToRawData 0x1800, RVA 0x3010 maps to 0x1810. Only SizeOfRawData counts, so addresses in
  // a section's zero-filled tail fall through to the bytes_.size() sentinel.
  std::size_t fileOffset(DWORD rva) const {
    for (const IMAGE_SECTION_HEADER& s : sections()) {
      if (rva >= s.VirtualAddress && rva < s.VirtualAddress + s.SizeOfRawData)
        return rva - s.VirtualAddress + s.PointerToRawData;
    }
    return bytes_.size();
  }

  std::string bytes_;
  const IMAGE_NT_HEADERS64* nt_ = nullptr;
};

TEST(ShippedExecutable, ExportsTheCallbackEntryPointsByName) {
  PeFile exe(builtBundleDir() / "bin" / "ostrel-vane.exe");
  ASSERT_TRUE(exe.valid());
  const std::set<std::string> expected = {
      "electrobunWindowCloseHandler",        "electrobunWindowShouldCloseHandler",
      "electrobunWindowMoveHandler",         "electrobunWindowResizeHandler",
      "electrobunWindowFocusHandler",        "electrobunWindowBlurHandler",
      "electrobunWindowKeyHandler",          "electrobunDecideNavigationHandler",
      "electrobunWebviewEventHandler",       "electrobunWebviewEventBridgeHandler",
      "electrobunWebviewHostBridgeHandler",  "electrobunWebviewInternalBridgeHandler",
      "electrobunStatusItemHandler",         "electrobunGlobalShortcutHandler",
      "electrobunURLOpenHandler",            "electrobunAppReopenHandler",
      "electrobunQuitRequestedHandler",
  };
  // Because a set drops duplicates, this catches a repeated or dropped name in the list above.
  ASSERT_EQ(expected.size(), 17u);
  std::set<std::string> entryPoints;
  // Only names with this prefix are compared, so other exports do not matter, while a missing or
  // extra callback export fails the test.
  for (const std::string& name : exe.exportedNames()) {
    if (name.starts_with("electrobun")) entryPoints.insert(name);
  }
  EXPECT_EQ(entryPoints, expected);
}

TEST(ShippedBinaries, AreStrippedAndNameTheirDebugInformation) {
  for (const char* name : {"ostrel-vane.exe", "ElectrobunCore.dll", "launcher.exe"}) {
    SCOPED_TRACE(name);
    PeFile shipped(builtBundleDir() / "bin" / name);
    ASSERT_TRUE(shipped.valid());
    const std::set<std::string> sections = shipped.sectionNames();
    // A stripped binary keeps only the .gnu_debuglink section that names its debug file, and no
    // .debug section.
    EXPECT_EQ(sections.count(".gnu_debuglink"), 1u);
    for (const std::string& section : sections) EXPECT_FALSE(section.starts_with(".debug")) << section;

    // The debug files sit in bundle-symbols, beside the bundle directory, named after the binary
    // plus ".debug".
    const std::filesystem::path symbols = builtBundleDir().parent_path() / "bundle-symbols" / (std::string(name) + ".debug");
    PeFile debug(symbols);
    ASSERT_TRUE(debug.valid()) << symbols;
    EXPECT_EQ(debug.sectionNames().count(".debug_info"), 1u);
  }
}

}  // namespace
