/*
 * A gtest fixture whose tests must call StartSim before anything else, because every request
 * helper builds its URL from sim_->Address(). Get, Post, Put and Delete pass the method name to
 * Http. BeginSession and Status check for a 200 reply and take one field from the parsed JSON
 * body. On any other reply they return an empty string or an empty object, so the test records a
 * failure and carries on. WaitForState polls Status until a session reaches a named state.
 */
#pragma once
// Starts a simulator for one test and speaks to it over real HTTP.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "simulator/scanner_simulator.h"
#include "tests/simulator/http_client.h"

namespace simtest {

using Json = sim::Json;

class SimTest : public ::testing::Test {
 protected:
  void StartSim(sim::Scenario scenario = Fast()) {
    sim_ = std::make_unique<sim::ScannerSimulator>(std::move(scenario));
    // ASSERT_GT returns only from StartSim, not from the test, when Start(0) gives zero or less.
    ASSERT_GT(sim_->Start(0), 0);
  }

  // Three pages 20 ms apart: scans end quickly but are still seen in progress.
  static sim::Scenario Fast() {
    sim::Scenario s;
    s.pages = 3;
    s.interval = std::chrono::milliseconds(20);
    return s;
  }

  std::string Url(const std::string& pathAndQuery) const {
    return "http://" + sim_->Address() + pathAndQuery;
  }
  HttpReply Get(const std::string& p) { return Http("GET", Url(p)); }
  HttpReply Post(const std::string& p, const std::optional<std::string>& body = std::nullopt) {
    return Http("POST", Url(p), body);
  }
  HttpReply Put(const std::string& p, const std::string& body) { return Http("PUT", Url(p), body); }
  HttpReply Delete(const std::string& p) { return Http("DELETE", Url(p)); }

  static Json JsonOf(const HttpReply& r) { return Json::parse(r.body); }

  std::string BeginSession(const std::optional<std::string>& body = std::nullopt) {
    const HttpReply r = Post("/api/session", body);
    EXPECT_EQ(r.status, 200) << r.body;
    // EXPECT_EQ does not stop the test, so a non-200 reply gives an empty id rather than parsing
    // an error body that may lack SessionId.
    return r.status == 200 ? JsonOf(r)["SessionId"].get<std::string>() : std::string();
  }

  Json Status(const std::string& id) {
    const HttpReply r = Get("/api/session/status?SessionId=" + id);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.status == 200 ? JsonOf(r)["Status"] : Json::object();
  }

  // Polls until the state is `state`; the last status seen, whatever it is.
  Json WaitForState(const std::string& id, const std::string& state,
                    std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    Json status = Status(id);
    // value() with a default reads a missing State, as in the empty object after a failed request,
    // as "", so the loop keeps polling until the deadline. A state reached already returns after
    // one request.
    while (status.value("State", "") != state && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      status = Status(id);
    }
    return status;
  }

  // Empty until StartSim is called.
  std::unique_ptr<sim::ScannerSimulator> sim_;
};

}  // namespace simtest
