/*
 * Base defaults: both wide conversions return an empty string, Utf8ToAnsi returns its input
 * unchanged, RemoveFile calls std::remove and IsGenericImpl answers true.
 */
#include "engine/core/UtilImpl.h"

#include <cstdio>

namespace CVPI {

UtilImpl::~UtilImpl() = default;

std::string UtilImpl::WideToUtf8(const std::u16string&) const { return {}; }

std::u16string UtilImpl::Utf8ToWide(const std::string&) const { return {}; }

std::string UtilImpl::Utf8ToAnsi(const std::string& text) const { return text; }

int UtilImpl::RemoveFile(const std::string& path) const { return std::remove(path.c_str()); }

bool UtilImpl::IsGenericImpl() const { return true; }

}  // namespace CVPI
