// TLS through Schannel: a server signed by a test root is trusted only when that root is handed
// over, never because the system's store holds it. The server runs on the Linux side
// (scripts/test-windows names it in VELLOMARK_TLS_ORIGIN, its root in VELLOMARK_TLS_ROOT).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h:
#include <wincrypt.h>

#include <string>
#include <vector>

#include "net/http_client.h"
#include "net/read_to_string.h"
#include "platform/fs.h"
#include "win_fixture.h"

namespace vellomark::net {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

std::string environment(const wchar_t* name) {
    wchar_t buffer[1024];
    const DWORD n = ::GetEnvironmentVariableW(name, buffer, 1024);
    return n > 0 && n < 1024 ? vellomark::testing::narrow(std::wstring(buffer, n)) : std::string();
}

class Https : public ::testing::Test {
  protected:
    void SetUp() override {
        origin_ = environment(L"VELLOMARK_TLS_ORIGIN");
        const std::string root_file = environment(L"VELLOMARK_TLS_ROOT");
        if (origin_.empty() || root_file.empty()) GTEST_SKIP() << "no TLS server was started";
        auto pem = platform::read_whole_file(root_file);
        ASSERT_TRUE(pem) << pem.error();
        root_pem_ = *pem;
    }
    std::string url() const { return origin_ + "/info"; }

    std::string origin_;
    std::string root_pem_;
};

TEST_F(Https, AcceptedWithTheTestRoot) {
    auto response = send_request(url(), {.trusted_roots_pem = root_pem_});
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(read_to_string(*response->body), "{}");
}

TEST_F(Https, RefusedWithTheBuiltInRoots) {
    const auto response = send_request(url());
    ASSERT_FALSE(response);
    EXPECT_THAT(response.error(), StartsWith(url() + ": Connection Failed: "));
}

/// The test root in the current user's trusted root store for the length of a test.
class TrustedBySystem {
  public:
    explicit TrustedBySystem(const std::string& pem) {
        DWORD size = 0;
        if (!::CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &size,
                                    nullptr, nullptr)) {
            return;
        }
        std::vector<BYTE> der(size);
        if (!::CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, der.data(), &size,
                                    nullptr, nullptr)) {
            return;
        }
        store_ = ::CertOpenSystemStoreW(0, L"ROOT");
        if (store_ != nullptr) {
            ::CertAddEncodedCertificateToStore(store_, X509_ASN_ENCODING, der.data(), size,
                                               CERT_STORE_ADD_REPLACE_EXISTING, &added_);
        }
    }
    ~TrustedBySystem() {
        if (added_ != nullptr) ::CertDeleteCertificateFromStore(added_);
        if (store_ != nullptr) ::CertCloseStore(store_, 0);
    }
    TrustedBySystem(const TrustedBySystem&) = delete;
    TrustedBySystem& operator=(const TrustedBySystem&) = delete;
    [[nodiscard]] bool done() const { return added_ != nullptr; }

  private:
    HCERTSTORE store_ = nullptr;
    PCCERT_CONTEXT added_ = nullptr;
};

TEST_F(Https, TheSystemStoreIsNeverRead) {
    // Windows asks the user before a root joins the store; only Wine's store is changed here.
    if (!vellomark::testing::running_under_wine()) GTEST_SKIP() << "not under Wine";
    const TrustedBySystem trusted(root_pem_);
    ASSERT_TRUE(trusted.done());
    const auto response = send_request(url());
    ASSERT_FALSE(response);
    EXPECT_THAT(response.error(), StartsWith(url() + ": Connection Failed: "));
}

}  // namespace
}  // namespace vellomark::net
