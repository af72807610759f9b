/// @brief A throw-away root certificate and a server certificate it signed, made with OpenSSL.
#pragma once

#include <string>

namespace vellomark::test {

struct TestCertificates {
    std::string root_pem{};
    std::string server_certificate_pem{};
    std::string server_key_pem{};
};

/// A new root "Vellomark Test Root" and a server certificate for 127.0.0.1 and localhost.
[[nodiscard]] TestCertificates make_test_certificates();

}  // namespace vellomark::test
