/*
 * Holds the fixed command table and a registry, built on first use, of per-name callbacks and
 * per-family factories, and turns a command name into a command object. A name is first looked up
 * in the table for its family. CreateCommand then takes the family's registered factory, or a
 * default one, and hands it the callback registered for that name. The table is checked against
 * the client's list in CommandNames.h at compile time, so the two cannot drift apart silently.
 */
#include "engine/core/CommandTable.h"

#include <array>
#include <map>
#include <new>
#include <string>

#include "engine/core/CommandNames.h"

namespace {

// Order matters: the static_assert below compares this table row by row with
// commandnames::kCommands, so a row added, moved or flagged differently here must change there
// too. The family column is not compared.
constexpr CommandTableEntry kCommandTable[] = {
    {"DecodeImage", CommandFamily::ImageDecode, false},
    {"CreateBlurImage", CommandFamily::ImageDecode, false},
    {"ImageTypes", CommandFamily::ImageDecode, false},
    {"UpdateTONR", CommandFamily::ColorChange, false},
    {"UpdateGrayscale", CommandFamily::ColorChange, false},
    {"UpdateDirectColor", CommandFamily::ColorChange, false},
    {"UpdateCMM", CommandFamily::ColorChange, false},
    {"UpdateVibrant", CommandFamily::ColorChange, false},
    {"GetAppliedGrayScale", CommandFamily::ColorChange, false},
    {"GetAppliedTONRColor", CommandFamily::ColorChange, false},
    {"GetAppliedMatchingColor", CommandFamily::ColorChange, false},
    {"GetAppliedVibrantColor", CommandFamily::ColorChange, false},
    {"CreateThumbnail", CommandFamily::LayoutChange, false},
    {"CreatePrintSettingList", CommandFamily::PrintSetting, true},
    {"GetMediaParam", CommandFamily::PrintSetting, false},
    {"LaunchMediaInstaller", CommandFamily::PrintSetting, false},
    {"CheckMediaUpdate", CommandFamily::PrintSetting, false},
    {"LaunchExternalApplication", CommandFamily::PrintSetting, false},
    {"CreateProfileList", CommandFamily::ICCProfile, false},
    {"PrintPage", CommandFamily::PrintProcessing, true},
    {"ProgressForPrintSettings", CommandFamily::UpdateProgress, false},
    {"ProgressForPrintPage", CommandFamily::UpdateProgress, false},
};

// The names the client knows are the names of this table.
constexpr bool TableMatchesCommandNames() {
  // Evaluated only at compile time; a length mismatch fails the build before any row is compared.
  if (std::size(kCommandTable) != std::size(commandnames::kCommands)) return false;
  for (size_t i = 0; i < std::size(kCommandTable); ++i) {
    if (commandnames::kCommands[i].name != kCommandTable[i].name ||
        commandnames::kCommands[i].backgroundJob != kCommandTable[i].backgroundJob) {
      return false;
    }
  }
  return true;
}
static_assert(TableMatchesCommandNames(), "CommandNames.h differs from the command table");

// callbacks uses std::less<> so find accepts a string_view without building a std::string;
// factories has one slot per CommandFamily value 0 to 6, each null until registered.
struct Registry {
  std::map<std::string, CommandCallback, std::less<>> callbacks;
  std::array<FamilyFactory, 7> factories{};
};

// A function-local static is constructed on first use, so registration from any translation unit
// finds it built regardless of static initialisation order.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// Families whose objects add nothing get these until a family registers
// a richer object of its own.
template <typename Object>
std::unique_ptr<IPublicFunction> MakePlain(const std::string& name, CommandCallback callback) {
  return std::make_unique<Object>(name, callback);
}

class PlainCommand : public IPublicFunction {
 public:
  using IPublicFunction::IPublicFunction;
};

// LayoutChange, PrintSetting and PrintProcessing fall to the default case and get a PlainCommand.
FamilyFactory DefaultFactory(CommandFamily family) {
  switch (family) {
    case CommandFamily::ImageDecode: return &MakePlain<ImageDecode>;
    case CommandFamily::ColorChange: return &MakePlain<ColorChange>;
    case CommandFamily::ICCProfile: return &MakePlain<ICCProfile>;
    case CommandFamily::UpdateProgress: return &MakePlain<UpdateProgress>;
    default: return &MakePlain<PlainCommand>;
  }
}

}  // namespace

const CommandTableEntry* CommandTableBegin() { return std::begin(kCommandTable); }
const CommandTableEntry* CommandTableEnd() { return std::end(kCommandTable); }

// A linear scan of the 22 rows comparing bytes, so an unknown or differently cased name gives
// none.
std::optional<CommandFamily> LookupCommandFamily(std::string_view name) {
  for (const auto& entry : kCommandTable) {
    if (name == entry.name) return entry.family;
  }
  return std::nullopt;
}

// The table's job column decides which commands run on the job thread.
bool IsJobCommand(std::string_view name) {
  // Unknown names count as not jobs; of the table's rows only CreatePrintSettingList and PrintPage
  // give true.
  for (const auto& entry : kCommandTable) {
    if (name == entry.name) return entry.backgroundJob;
  }
  return false;
}

void RegisterCommandCallback(std::string_view name, CommandCallback callback) {
  // Registering a name again replaces its callback; a name outside the table is stored but never
  // reached, since CreateCommand looks up the family first.
  TheRegistry().callbacks[std::string(name)] = callback;
}

void RegisterFamilyFactory(CommandFamily family, FamilyFactory factory) {
  // at throws std::out_of_range for a value outside the seven families instead of writing past the
  // array; registering a family again replaces its factory.
  TheRegistry().factories.at(static_cast<size_t>(family)) = factory;
}

CommandCallback LookupCommandCallback(std::string_view name) {
  const auto& callbacks = TheRegistry().callbacks;
  auto it = callbacks.find(name);
  return it == callbacks.end() ? nullptr : it->second;
}

std::unique_ptr<IPublicFunction> CreateCommand(std::string_view name) {
  auto family = LookupCommandFamily(name);
  if (!family) return nullptr;
  const auto& factories = TheRegistry().factories;
  const auto index = static_cast<size_t>(*family);
  // Example: PrintPage maps to PrintProcessing, index 5; with no factory registered there,
  // DefaultFactory supplies PlainCommand, built with PrintPage's callback or with null.
  FamilyFactory factory = index < factories.size() ? factories[index] : nullptr;
  if (!factory) factory = DefaultFactory(*family);
  try {
    return factory(std::string(name), LookupCommandCallback(name));
  } catch (const std::bad_alloc&) {
    // Called by the request loop, outside any command: without memory for
    // the command object the request is treated like an unknown one.
    return nullptr;
  }
}
