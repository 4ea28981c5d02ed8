// The proxy Windows is set to, read from the registry values the Internet settings and
// `netsh winhttp set proxy` write; the test sets them in its own Wine prefix and takes them away.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/platform.h"

namespace monitor {
namespace {

constexpr wchar_t kConnections[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";

void Append(std::vector<BYTE>& blob, DWORD value) {
    const auto* bytes = reinterpret_cast<const BYTE*>(&value);
    blob.insert(blob.end(), bytes, bytes + sizeof(value));
}

void Append(std::vector<BYTE>& blob, const std::string& text) {
    Append(blob, static_cast<DWORD>(text.size()));
    blob.insert(blob.end(), text.begin(), text.end());
}

/** A connection settings value as Windows keeps it: a header, the flags (2: a named proxy),
 *  the proxy list and the bypass list. */
std::vector<BYTE> Settings(DWORD magic, const std::string& proxy, const std::string& bypass) {
    std::vector<BYTE> blob;
    Append(blob, magic);
    Append(blob, 0);  // a counter of changes; WinHTTP's is 0
    Append(blob, proxy.empty() ? 1 : 3);
    Append(blob, proxy);
    Append(blob, bypass);
    Append(blob, std::string());  // no automatic configuration script
    blob.resize(blob.size() + 32, 0);
    return blob;
}

/** Sets a connection settings value for the test's length. */
class SettingsValue {
  public:
    SettingsValue(HKEY root, const wchar_t* name, const std::vector<BYTE>& blob)
        : root_(root), name_(name) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(root, kConnections, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(
            RegSetValueExW(key, name, 0, REG_BINARY, blob.data(), static_cast<DWORD>(blob.size())),
            ERROR_SUCCESS);
        RegCloseKey(key);
    }
    ~SettingsValue() { RegDeleteKeyValueW(root_, kConnections, name_); }
    SettingsValue(const SettingsValue&) = delete;
    SettingsValue& operator=(const SettingsValue&) = delete;

  private:
    HKEY root_;
    const wchar_t* name_;
};

TEST(SystemProxy, TheUsersSettingsThenTheMachinesForTheService) {
    for (const char* name :
         {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"}) {
        ASSERT_EQ(std::getenv(name), nullptr) << name << " is set";
    }
    EXPECT_EQ(platform::SystemProxy("https://api.scanntech.com/x"), "") << "none set";
    {
        const SettingsValue user(
            HKEY_CURRENT_USER, L"DefaultConnectionSettings",
            Settings(0x46, "http=10.1.1.1:3128;https=10.1.1.2:8080", "*.loja.local;<local>"));
        struct Case {
            const char* url;
            const char* proxy;
        } cases[] = {
            {"https://api.scanntech.com/pmkt/x", "10.1.1.2:8080"},
            {"http://api.scanntech.com:8080/x", "10.1.1.1:3128"},
            {"http://caixa.loja.local/x", ""},
            {"http://servidor/x", ""},
            {"http://127.0.0.1:8080/x", ""},
            {"http://localhost/x", ""},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.url);
            EXPECT_EQ(platform::SystemProxy(c.url), c.proxy);
        }
        _putenv_s("https_proxy", "http://10.9.9.9:1");
        EXPECT_EQ(platform::SystemProxy("https://api.scanntech.com/x"), "")
            << "the environment has the last word";
        _putenv_s("https_proxy", "");
    }
    const SettingsValue machine(HKEY_LOCAL_MACHINE, L"WinHttpSettings",
                                Settings(0x18, "10.2.2.2:3128", ""));
    platform::UseMachineProxySettings();
    EXPECT_EQ(platform::SystemProxy("https://api.scanntech.com/x"), "10.2.2.2:3128");
}

}  // namespace
}  // namespace monitor
