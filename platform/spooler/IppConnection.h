// Internal to the IPP back end: one HTTP connection to a printer's URI with
// the wait bound applied, and the request helpers shared by the attribute
// queries and jobs. Includes libcups; used only inside platform/spooler.
#pragma once

#include <cups/cups.h>

#include <memory>
#include <string>

#include "platform/spooler/Spooler.h"

namespace platform::ipp {

// An IPP message (request, response or collection) and its owner.
struct MessageDelete {
  void operator()(ipp_t* message) const { ippDelete(message); }
};
using Message = std::unique_ptr<ipp_t, MessageDelete>;

class Connection {
 public:
  // Connects to the host and port of uri; Ok() tells whether it worked,
  // Failure() why not.
  explicit Connection(const std::string& uri);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool Ok() const { return http_ != nullptr; }
  http_t* Http() const { return http_; }
  const std::string& Uri() const { return uri_; }
  const std::string& Resource() const { return resource_; }
  const std::string& Host() const { return host_; }
  const SpoolFailure& Failure() const { return failure_; }

  // A new request of operation op for this printer (printer-uri and
  // requesting-user-name set).
  Message NewRequest(ipp_op_t op) const;
  // Sends request and returns the response, or null with the failure
  // recorded (no answer: a connection failure; an IPP error status: its
  // message).
  Message Do(Message request, const char* what);

  // Records a failure from libcups' last error.
  void RecordLastError(const char* what);

 private:
  std::string uri_, host_, resource_;
  http_t* http_ = nullptr;
  SpoolFailure failure_;
};

// Text of an IPP string attribute, bounded; empty when absent.
std::string StringValue(ipp_attribute_t* attribute, int index, std::size_t maxBytes);

}  // namespace platform::ipp
