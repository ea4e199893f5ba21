// The wire format: request splitting and form decoding, reply encoding.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// Form-decodes one field: '+' is a space, %XY a byte, cut at the first zero byte.
std::string DecodeField(std::string_view field);
// Splits a request token at commas and decodes every field.
std::vector<std::string> SplitRequest(std::string_view token);
// Percent-encodes every byte as %XY with upper-case digits.
std::string EncodeReply(std::string_view text);
// Encodes a serialised document and writes it as one flushed line, with the
// RESULT_KEY 2147483648 fallback when the text or its encoding is empty.
void WriteReply(const std::string& serialized);
// Writes {"RESULT_KEY":code}.
void WriteCodeReply(uint32_t code);
// True once a reply could not be written (the reader closed the stream);
// the request loop then ends as at the end of its input.
bool ReplyStreamFailed();
// Where reply lines go (standard output unless a test redirects it).
void SetReplyStream(std::ostream* stream);
