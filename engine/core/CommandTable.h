// The fixed table of command names and their families, and the factory that
// builds a command object for a name.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/IPublicFunction.h"

enum class CommandFamily : int {
  ImageDecode = 0,
  ColorChange = 1,
  LayoutChange = 2,
  PrintSetting = 3,
  ICCProfile = 4,
  PrintProcessing = 5,
  UpdateProgress = 6,
};

struct CommandTableEntry {
  const char* name;
  CommandFamily family;
  bool backgroundJob;
};

// The 22 commands, in table order.
const CommandTableEntry* CommandTableBegin();
const CommandTableEntry* CommandTableEnd();
std::optional<CommandFamily> LookupCommandFamily(std::string_view name);
bool IsJobCommand(std::string_view name);

// Builds the object of a family for a name; the callback is already resolved.
using FamilyFactory = std::unique_ptr<IPublicFunction> (*)(const std::string& name,
                                                           CommandCallback callback);

// Registration, done once before the loop starts (RegisterCommands.cpp).
// A family without a factory of its own gets a plain command object.
void RegisterCommandCallback(std::string_view name, CommandCallback callback);
void RegisterFamilyFactory(CommandFamily family, FamilyFactory factory);
CommandCallback LookupCommandCallback(std::string_view name);

// Returns none when the name is not in the table. A name of the table
// without a registered callback gets an object with no callback.
std::unique_ptr<IPublicFunction> CreateCommand(std::string_view name);
