// A REST client set up as the monitor's, against a sandbox server.
#pragma once

#include <chrono>
#include <string>

#include "http/rest_client.h"
#include "sandbox/sandbox_server.h"

namespace monitor::testing {

/** A REST client, request and response with the monitor's 5 s time-outs, against a sandbox
 *  server on loopback. (The data module's own time-outs are tested in tests/scanntech.) */
class HttpFixture {
  public:
    HttpFixture() : request(client, response) {}

    void Prepare(http::TRESTRequestMethod method, const std::string& resource,
                 const std::string& baseUrl) {
        request.ResetToDefaults();
        client.ResetToDefaults();
        response.ResetToDefaults();
        client.SetBaseURL(baseUrl);
        client.SetConnectTimeout(5000);
        client.SetReadTimeout(5000);
        if (method == http::TRESTRequestMethod::rmPOST) client.SetContentType("application/json");
        request.SetMethod(method);
        request.SetResource(resource);
    }

    void Get(const std::string& resource) {
        Prepare(http::TRESTRequestMethod::rmGET, resource, server.BaseUrl());
    }

    void Post(const std::string& resource, const std::string& body) {
        Prepare(http::TRESTRequestMethod::rmPOST, resource, server.BaseUrl());
        http::TRESTRequestParameter p;
        p.kind = http::TRESTRequestParameterKind::pkREQUESTBODY;
        p.name = "body";
        p.value = body;
        p.contentType = "application/json";
        p.doNotEncode = true;
        request.AddParameter(p);
    }

    /** Executes; returns the error message, empty when none was raised. */
    std::string Execute() {
        try {
            request.Execute();
        } catch (const std::exception& e) {
            return e.what();
        }
        return {};
    }

    sandbox::SandboxServer server;
    http::RestClient client;
    http::RestResponse response;
    http::RestRequest request;
};

/** Seconds a call takes. */
template <typename F>
double SecondsTaken(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace monitor::testing
