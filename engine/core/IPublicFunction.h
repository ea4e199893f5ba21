// Command objects: one short-lived object per request or job, holding the
// callback chosen by the command name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/JsonParameter.h"

class IPublicFunction;

// A command's function: 0 for success, -1 for failure by convention.
using CommandCallback = int32_t (*)(IPublicFunction& command, JsonParameter& doc);

class IPublicFunction {
 public:
  IPublicFunction(std::string name, CommandCallback callback);
  IPublicFunction(const IPublicFunction&) = delete;
  IPublicFunction& operator=(const IPublicFunction&) = delete;
  virtual ~IPublicFunction();

  // Synchronous entry: parses field 1, runs the callback and writes the reply.
  // Field 1 is released once parsed, so that a large request is not held
  // twice while it is answered.
  virtual int32_t Run(std::vector<std::string>& fields);
  // Job entry: parses the document text and runs the callback; no reply. A
  // job that an exception ends fails with code 0x8000 (unless it raised a
  // code first) and its progress record is marked finished.
  virtual int32_t RunDocument(const std::string& documentText);
  // Adds RESULT_KEY with the error detail code, clears the code, writes the reply.
  virtual void WriteResult(JsonParameter& doc);

  const std::string& Name() const { return name_; }
  CommandCallback Callback() const { return callback_; }
  const std::string& ReplyText() const { return replyText_; }

 protected:
  std::string name_;
  CommandCallback callback_ = nullptr;
  std::string replyText_;
};

// Families whose object adds nothing to the base.
class ImageDecode : public IPublicFunction {
 public:
  using IPublicFunction::IPublicFunction;
};
class ColorChange : public IPublicFunction {
 public:
  using IPublicFunction::IPublicFunction;
};
class ICCProfile : public IPublicFunction {
 public:
  using IPublicFunction::IPublicFunction;
};
class UpdateProgress : public IPublicFunction {
 public:
  using IPublicFunction::IPublicFunction;
};
