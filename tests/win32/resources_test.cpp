// The program's resources as linked into this test program too: icon 1, the
// manifest and the version information taken from the CMake project version.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <cwctype>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

std::wstring OwnFile() {
  wchar_t path[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
}

std::string Resource(LPCWSTR type, int id) {
  HRSRC found = ::FindResourceW(nullptr, MAKEINTRESOURCEW(id), type);
  if (!found) return {};
  HGLOBAL loaded = ::LoadResource(nullptr, found);
  const char* bytes = static_cast<const char*>(::LockResource(loaded));
  return bytes ? std::string(bytes, ::SizeofResource(nullptr, found)) : std::string();
}

TEST(Resources, IconOneIsASingle16By16ImageOf256Colours) {
  const std::string group = Resource(RT_GROUP_ICON, 1);
  ASSERT_GE(group.size(), 6u + 14u);
  const auto* bytes = reinterpret_cast<const unsigned char*>(group.data());
  EXPECT_EQ(bytes[4] | bytes[5] << 8, 1) << "one image";
  EXPECT_EQ(bytes[6], 16) << "width";
  EXPECT_EQ(bytes[7], 16) << "height";
  EXPECT_EQ(bytes[12] | bytes[13] << 8, 8) << "bits a pixel";

  HICON icon = ::ExtractIconW(::GetModuleHandleW(nullptr), OwnFile().c_str(), 0);
  EXPECT_NE(icon, nullptr) << "the tray takes it out of the program file";
  EXPECT_NE(icon, reinterpret_cast<HICON>(1));
  if (icon && icon != reinterpret_cast<HICON>(1)) ::DestroyIcon(icon);
}

TEST(Resources, TheManifestAsksForDpiAwarenessCommonControls6AndLongPathsAndNoElevation) {
  const std::string manifest = Resource(RT_MANIFEST, 1);
  ASSERT_FALSE(manifest.empty());
  const char* wanted[] = {
      "Microsoft.Windows.Common-Controls",
      "version=\"6.0.0.0\"",
      "<dpiAware",
      ">true</dpiAware>",
      "<dpiAwareness",
      "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  // Vista
      "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // 7
      "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // 8
      "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // 8.1
      "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // 10
      // Read in this namespace only. Wine's file functions take long paths without it,
      // so the text is all a run here can check.
      "<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true<",
  };
  for (const char* text : wanted) EXPECT_NE(manifest.find(text), std::string::npos) << text;
  EXPECT_EQ(manifest.find("requestedExecutionLevel"), std::string::npos);
  EXPECT_TRUE(::IsProcessDPIAware()) << "the manifest took effect";

  // Loaded by name in the program's activation context, comctl32 is the version the
  // manifest asks for (another version may be loaded already for another module).
  HMODULE controls = ::LoadLibraryW(L"comctl32.dll");
  ASSERT_NE(controls, nullptr);
  wchar_t where[MAX_PATH] = {};
  ::GetModuleFileNameW(controls, where, MAX_PATH);
  // Wine's version 6 reports 5 from DllGetVersion; where it was loaded from tells.
  std::wstring path = where;
  for (wchar_t& c : path) c = static_cast<wchar_t>(::towlower(c));
  EXPECT_NE(path.find(L"common-controls_6595b64144ccf1df_6."), std::wstring::npos)
      << "common controls 6, not " << Narrow(where);
  ::FreeLibrary(controls);
}

TEST(Resources, FileAndProductVersionComeFromTheProjectVersion) {
  const std::wstring file = OwnFile();
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(file.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<char> block(size);
  ASSERT_TRUE(::GetFileVersionInfoW(file.c_str(), 0, size, block.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  const DWORD high = MAKELONG(SHUFFLO_EXPECTED_MINOR, SHUFFLO_EXPECTED_MAJOR);
  const DWORD low = MAKELONG(0, SHUFFLO_EXPECTED_PATCH);
  EXPECT_EQ(fixed->dwFileVersionMS, high);
  EXPECT_EQ(fixed->dwFileVersionLS, low);
  EXPECT_EQ(fixed->dwProductVersionMS, high);
  EXPECT_EQ(fixed->dwProductVersionLS, low);

  const std::wstring expected = std::to_wstring(SHUFFLO_EXPECTED_MAJOR) + L"." +
                                std::to_wstring(SHUFFLO_EXPECTED_MINOR) + L"." +
                                std::to_wstring(SHUFFLO_EXPECTED_PATCH) + L".0";
  for (const wchar_t* name : {L"FileVersion", L"ProductVersion"}) {
    wchar_t* text = nullptr;
    const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    ASSERT_TRUE(
        ::VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&text), &length))
        << Narrow(query);
    EXPECT_EQ(std::wstring(text), expected) << Narrow(query);
  }
}

}  // namespace
