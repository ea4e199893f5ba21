#include "platform/spooler/IppClient.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "platform/spooler/IppConnection.h"

namespace platform {
namespace {

using ipp::StringValue;

// Every attribute the description is built from.
const char* const kDescriptionAttributes[] = {"printer-make-and-model",
                                              "printer-uuid",
                                              "printer-config-change-time",
                                              "media-col-database",
                                              "media-col-ready",
                                              "media-col-default",
                                              "media-size-supported",
                                              "media-source-supported",
                                              "media-type-supported",
                                              "print-quality-supported",
                                              "pwg-raster-document-resolution-supported",
                                              "pwg-raster-document-type-supported",
                                              "print-color-mode-supported",
                                              "document-format-supported",
                                              "copies-supported",
                                              "printer-icc-profiles",
                                              "printer-state",
                                              "printer-state-reasons",
                                              "printer-is-accepting-jobs",
                                              "printer-name",
                                              "printer-info"};

const char* const kStateAttributes[] = {"printer-uuid",
                                        "printer-config-change-time",
                                        "printer-state",
                                        "printer-state-reasons",
                                        "printer-is-accepting-jobs",
                                        "printer-make-and-model",
                                        "printer-name",
                                        "printer-info"};

// The keyword syntax (letters, digits, '-', '_', '.'): a keyword can then
// go into a job's option text and a log line as it is.
bool Keyword(const std::string& k) {
  if (k.empty() || k.size() > kMaxKeywordBytes) return false;
  for (unsigned char c : k)
    if (!std::isalnum(c) && c != '-' && c != '_' && c != '.') return false;
  return true;
}

int Count(ipp_attribute_t* a) {
  const int n = a ? ippGetCount(a) : 0;
  return n > static_cast<int>(kMaxAttributeValues) ? static_cast<int>(kMaxAttributeValues) : n;
}

std::vector<std::string> Keywords(ipp_t* r, const char* name) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  ipp_attribute_t* a = ippFindAttribute(r, name, IPP_TAG_ZERO);
  for (int i = 0, n = Count(a); i < n; ++i) {
    std::string k = StringValue(a, i, kMaxKeywordBytes + 1);
    if (Keyword(k) && seen.insert(k).second) out.push_back(std::move(k));
  }
  return out;
}

bool Length(int value) { return value >= kMinMediaLength && value <= kMaxMediaLength; }
bool Margin(int value) { return value >= 0 && value <= kMaxMediaLength; }

int MemberInt(ipp_t* col, const char* name, int fallback) {
  ipp_attribute_t* a = ippFindAttribute(col, name, IPP_TAG_INTEGER);
  return a ? ippGetInteger(a, 0) : fallback;
}

// One media-col value; none when its size is missing or out of bounds.
std::optional<IppMediaEntry> MediaEntry(ipp_t* col) {
  if (!col) return std::nullopt;
  ipp_attribute_t* size = ippFindAttribute(col, "media-size", IPP_TAG_BEGIN_COLLECTION);
  ipp_t* sizeCol = size ? ippGetCollection(size, 0) : nullptr;
  if (!sizeCol) return std::nullopt;
  IppMediaEntry e;
  e.width = MemberInt(sizeCol, "x-dimension", -1);
  e.height = MemberInt(sizeCol, "y-dimension", -1);
  if (!Length(e.width) || !Length(e.height)) return std::nullopt;
  e.left = MemberInt(col, "media-left-margin", 0);
  e.right = MemberInt(col, "media-right-margin", 0);
  e.top = MemberInt(col, "media-top-margin", 0);
  e.bottom = MemberInt(col, "media-bottom-margin", 0);
  if (!Margin(e.left) || !Margin(e.right) || !Margin(e.top) || !Margin(e.bottom))
    return std::nullopt;
  std::string source =
      StringValue(ippFindAttribute(col, "media-source", IPP_TAG_ZERO), 0, kMaxKeywordBytes + 1);
  std::string type =
      StringValue(ippFindAttribute(col, "media-type", IPP_TAG_ZERO), 0, kMaxKeywordBytes + 1);
  if (Keyword(source)) e.source = source;
  if (Keyword(type)) e.type = type;
  e.info = StringValue(ippFindAttribute(col, "media-info", IPP_TAG_ZERO), 0, kMaxNameBytes);
  return e;
}

std::vector<IppMediaEntry> MediaEntries(ipp_t* r, const char* name) {
  std::vector<IppMediaEntry> out;
  ipp_attribute_t* a = ippFindAttribute(r, name, IPP_TAG_BEGIN_COLLECTION);
  for (int i = 0, n = Count(a); i < n; ++i)
    if (std::optional<IppMediaEntry> e = MediaEntry(ippGetCollection(a, i)))
      out.push_back(std::move(*e));
  return out;
}

void ReadState(ipp_t* r, DriverlessPrinter& p) {
  p.uuid = StringValue(ippFindAttribute(r, "printer-uuid", IPP_TAG_URI), 0, 127);
  if (ipp_attribute_t* a = ippFindAttribute(r, "printer-config-change-time", IPP_TAG_INTEGER))
    p.configChangeTime = ippGetInteger(a, 0);
  if (ipp_attribute_t* a = ippFindAttribute(r, "printer-state", IPP_TAG_ENUM))
    p.state = ippGetInteger(a, 0);
  p.stateReasons = Keywords(r, "printer-state-reasons");
  if (ipp_attribute_t* a = ippFindAttribute(r, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN))
    p.acceptingJobs = ippGetBoolean(a, 0) != 0;
  p.makeAndModel =
      StringValue(ippFindAttribute(r, "printer-make-and-model", IPP_TAG_ZERO), 0, kMaxNameBytes);
  p.name = StringValue(ippFindAttribute(r, "printer-info", IPP_TAG_ZERO), 0, kMaxNameBytes);
  if (p.name.empty())
    p.name = StringValue(ippFindAttribute(r, "printer-name", IPP_TAG_ZERO), 0, kMaxNameBytes);
}

void ReadDescription(ipp_t* r, DriverlessPrinter& p) {
  ReadState(r, p);
  p.media = MediaEntries(r, "media-col-database");
  p.ready = MediaEntries(r, "media-col-ready");
  std::vector<IppMediaEntry> defaults = MediaEntries(r, "media-col-default");
  if (!defaults.empty()) p.defaultMedia = defaults.front();
  if (ipp_attribute_t* a = ippFindAttribute(r, "media-size-supported", IPP_TAG_BEGIN_COLLECTION)) {
    for (int i = 0, n = Count(a); i < n; ++i) {
      ipp_t* col = ippGetCollection(a, i);
      ipp_attribute_t* x = ippFindAttribute(col, "x-dimension", IPP_TAG_RANGE);
      ipp_attribute_t* y = ippFindAttribute(col, "y-dimension", IPP_TAG_RANGE);
      if (!x || !y) continue;
      IppSizeRange range;
      range.minWidth = ippGetRange(x, 0, &range.maxWidth);
      range.minHeight = ippGetRange(y, 0, &range.maxHeight);
      if (Length(range.minWidth) && Length(range.maxWidth) && Length(range.minHeight) &&
          Length(range.maxHeight) && range.minWidth <= range.maxWidth &&
          range.minHeight <= range.maxHeight && p.customSizes.size() < 16)
        p.customSizes.push_back(range);
    }
  }
  p.sources = Keywords(r, "media-source-supported");
  p.types = Keywords(r, "media-type-supported");
  for (const IppMediaEntry& e : p.media)
    if (!e.type.empty() && !e.info.empty() && !p.typeNames.count(e.type))
      p.typeNames[e.type] = e.info;
  if (ipp_attribute_t* a = ippFindAttribute(r, "print-quality-supported", IPP_TAG_ENUM)) {
    for (int i = 0, n = Count(a); i < n; ++i) {
      const int q = ippGetInteger(a, i);
      if (q >= 3 && q <= 5 &&
          std::find(p.qualities.begin(), p.qualities.end(), q) == p.qualities.end())
        p.qualities.push_back(q);
    }
    std::sort(p.qualities.begin(), p.qualities.end());
  }
  if (ipp_attribute_t* a =
          ippFindAttribute(r, "pwg-raster-document-resolution-supported", IPP_TAG_RESOLUTION)) {
    for (int i = 0, n = Count(a); i < n; ++i) {
      ipp_res_t units = IPP_RES_PER_INCH;
      int y = 0;
      int x = ippGetResolution(a, i, &y, &units);
      if (units == IPP_RES_PER_CM) {
        x = static_cast<int>(std::lround(x * 2.54));
        y = static_cast<int>(std::lround(y * 2.54));
      }
      // Resolutions a photo page can be rendered at.
      if (x >= 72 && x <= 2400 && y >= 72 && y <= 2400 && p.resolutions.size() < 32)
        p.resolutions.emplace_back(x, y);
    }
    std::sort(p.resolutions.begin(), p.resolutions.end());
    p.resolutions.erase(std::unique(p.resolutions.begin(), p.resolutions.end()),
                        p.resolutions.end());
  }
  p.rasterTypes = Keywords(r, "pwg-raster-document-type-supported");
  p.colorModes = Keywords(r, "print-color-mode-supported");
  p.formats = Keywords(r, "document-format-supported");
  if (ipp_attribute_t* a = ippFindAttribute(r, "copies-supported", IPP_TAG_RANGE)) {
    int upper = 1;
    ippGetRange(a, 0, &upper);
    p.copiesMax = upper < 1 ? 1 : (upper > 999 ? 999 : upper);
  }
  if (ipp_attribute_t* a = ippFindAttribute(r, "printer-icc-profiles", IPP_TAG_BEGIN_COLLECTION)) {
    for (int i = 0, n = Count(a); i < n && p.profiles.size() < 16; ++i) {
      ipp_t* col = ippGetCollection(a, i);
      IppProfileRef ref;
      ref.name = StringValue(ippFindAttribute(col, "profile-name", IPP_TAG_ZERO), 0, kMaxNameBytes);
      ref.url = StringValue(ippFindAttribute(col, "profile-url", IPP_TAG_URI), 0, 1023);
      if (!ref.url.empty()) p.profiles.push_back(std::move(ref));
    }
  }
}

template <std::size_t N>
std::optional<DriverlessPrinter> Query(const std::string& uri, const char* const (&names)[N],
                                       bool full, SpoolFailure& failure) {
  ipp::Connection connection(uri);
  if (!connection.Ok()) {
    failure = connection.Failure();
    return std::nullopt;
  }
  ipp::Message request = connection.NewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(N), nullptr, names);
  const ipp::Message response = connection.Do(std::move(request), "Get-Printer-Attributes");
  if (!response) {
    failure = connection.Failure();
    return std::nullopt;
  }
  DriverlessPrinter p;
  p.uri = uri;
  if (full)
    ReadDescription(response.get(), p);
  else
    ReadState(response.get(), p);
  return p;
}

}  // namespace

std::optional<DriverlessPrinter> QueryDriverlessPrinter(const std::string& uri,
                                                        SpoolFailure& failure) {
  return Query(uri, kDescriptionAttributes, true, failure);
}

std::optional<DriverlessPrinter> QueryPrinterState(const std::string& uri, SpoolFailure& failure) {
  return Query(uri, kStateAttributes, false, failure);
}

namespace {

// Answers of this process, kept two seconds, per URI and kind of question.
std::optional<DriverlessPrinter> Recent(const std::string& uri, bool full, SpoolFailure& failure) {
  struct Answer {
    std::chrono::steady_clock::time_point at;
    DriverlessPrinter printer;
  };
  static std::mutex lock;
  static std::map<std::pair<std::string, bool>, Answer> answers;
  const auto key = std::make_pair(uri, full);
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard<std::mutex> guard(lock);
    auto it = answers.find(key);
    if (it != answers.end() && now - it->second.at < std::chrono::seconds(2))
      return it->second.printer;
  }
  std::optional<DriverlessPrinter> p =
      full ? QueryDriverlessPrinter(uri, failure) : QueryPrinterState(uri, failure);
  std::lock_guard<std::mutex> guard(lock);
  if (p) {
    if (answers.size() > 64) answers.clear();
    answers[key] = {now, *p};
  } else {
    answers.erase(key);
  }
  return p;
}

}  // namespace

std::optional<DriverlessPrinter> QueryPrinterIdentity(const std::string& uri,
                                                      SpoolFailure& failure) {
  return Recent(uri, false, failure);
}

std::optional<DriverlessPrinter> RecentDriverlessPrinter(const std::string& uri,
                                                         SpoolFailure& failure) {
  return Recent(uri, true, failure);
}

bool FetchPrinterFile(const std::string& printerUri, const std::string& url, std::size_t maxBytes,
                      std::string& bytes, std::string& error) {
  bytes.clear();
  char scheme[32], user[256], host[256], resource[1024];
  int port = 0;
  if (url.size() > 1023 ||
      httpSeparateURI(HTTP_URI_CODING_ALL, url.c_str(), scheme, sizeof(scheme), user, sizeof(user),
                      host, sizeof(host), &port, resource, sizeof(resource)) < HTTP_URI_STATUS_OK) {
    error = "not a URL: " + url.substr(0, 200);
    return false;
  }
  const bool secure = std::strcmp(scheme, "https") == 0;
  if (!secure && std::strcmp(scheme, "http") != 0) {
    error = "not an http(s) URL: " + url.substr(0, 200);
    return false;
  }
  ipp::Connection printer(printerUri);
  if (printer.Host().empty() || strcasecmp(printer.Host().c_str(), host) != 0) {
    error = "refused a file from another host than the printer's: " + url.substr(0, 200);
    return false;
  }
  http_t* http = httpConnect2(host, port, nullptr, AF_UNSPEC,
                              secure ? HTTP_ENCRYPTION_ALWAYS : HTTP_ENCRYPTION_IF_REQUESTED, 1,
                              IppTimeoutMs(), nullptr);
  if (!http) {
    error = "cannot connect to " + url;
    return false;
  }
  httpSetTimeout(
      http, IppTimeoutMs() / 1000.0, [](http_t*, void*) { return 0; }, nullptr);
  bool ok = false;
  httpClearFields(http);
  if (httpGet(http, resource) == 0) {
    http_status_t status;
    while ((status = httpUpdate(http)) == HTTP_STATUS_CONTINUE) {
    }
    if (status == HTTP_STATUS_OK) {
      const off_t length = httpGetLength2(http);
      if (length > static_cast<off_t>(maxBytes)) {
        error = url + " is larger than " + std::to_string(maxBytes) + " bytes";
      } else {
        char buffer[8192];
        ssize_t n = 0;
        ok = true;
        while ((n = httpRead2(http, buffer, sizeof(buffer))) > 0) {
          if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) {
            error = url + " is larger than " + std::to_string(maxBytes) + " bytes";
            ok = false;
            break;
          }
          bytes.append(buffer, static_cast<std::size_t>(n));
        }
        if (ok && n < 0) {
          error = "reading " + url + " failed";
          ok = false;
        }
      }
    } else {
      error = url + ": HTTP status " + std::to_string(static_cast<int>(status));
      httpFlush(http);
    }
  } else {
    error = "cannot request " + url;
  }
  httpClose(http);
  if (!ok) bytes.clear();
  return ok;
}

std::string StoppingReason(const DriverlessPrinter& printer, bool duringJob) {
  static const std::pair<const char*, const char*> kReasons[] = {
      {"media-empty", "out of paper"},
      {"media-jam", "paper jam"},
      {"media-needed", "paper needed"},
      {"door-open", "a door is open"},
      {"cover-open", "the cover is open"},
      {"marker-supply-empty", "out of ink"},
      {"input-tray-missing", "a paper tray is missing"},
      {"paused", "the printer is paused"},
      {"shutdown", "the printer is shutting down"}};
  std::string out;
  for (const std::string& reason : printer.stateReasons) {
    // "-error" / "-warning" / "-report" suffixes qualify the keyword.
    std::string base = reason;
    for (const char* suffix : {"-error", "-warning", "-report"}) {
      const std::size_t n = std::strlen(suffix);
      if (base.size() > n && base.compare(base.size() - n, n, suffix) == 0) {
        // A warning while our job runs means the job waits on it.
        const bool counts = std::strcmp(suffix, "-error") == 0 ||
                            (duringJob && std::strcmp(suffix, "-warning") == 0);
        if (counts)
          base.resize(base.size() - n);
        else
          base.clear();
        break;
      }
    }
    for (const auto& [keyword, text] : kReasons)
      if (base == keyword)
        out += (out.empty() ? "" : ", ") + std::string(text) + " (" + reason + ")";
  }
  return out;
}

}  // namespace platform
