/*
 * Looks up presets by id or index and turns one into a settings block. GetPreset marks as set only
 * the items the preset names, in kVexItemApplyOrder. ApplyPreset hands that block to SetData, so
 * preset values pass the same checks and dependency normalization as any other caller's settings.
 * The first rejected item stops the rest, and the items before it stay applied.
 */
#include "drivers/reference/DriverInstance.h"

#include <cstring>

#include "settingslink/VexItemOrder.h"
#include "settingslink/VexText.h"

namespace refdriver {

// A linear search in which the first preset with the id wins; -1 when unbound or absent.
int32_t DriverInstance::PresetIndexOf(int32_t presetId) const {
  if (!model_) return -1;
  for (std::size_t i = 0; i < model_->presets.size(); ++i)
    if (model_->presets[i].id == presetId) return static_cast<int32_t>(i);
  return -1;
}

int32_t DriverInstance::SelectPreset(int32_t presetId, int32_t* index) const {
  if (!model_) return VexResult::kNotBound;
  const int32_t i = PresetIndexOf(presetId);
  if (i < 0) return VexResult::kNoSuchItem;
  if (index) *index = i;
  return VexResult::kOk;
}

int32_t DriverInstance::GetPreset(int32_t index, VEX_PRESETDATAW& data) const {
  std::memset(&data, 0, sizeof(data));
  if (!model_) return VexResult::kNotBound;
  if (index < 0 || static_cast<std::size_t>(index) >= model_->presets.size())
    return VexResult::kNoSuchItem;
  const PresetDef& preset = model_->presets[index];
  data.presetId = preset.id;
  data.index = index;
  vextext::CopyToBuffer(vextext::ToUtf16(preset.name), data.name, 64);
  for (const auto& [settingsItem, extItem] : kVexItemApplyOrder) {
    auto it = preset.items.find(extItem);
    if (it == preset.items.end()) continue;
    data.settings.items[settingsItem].value = it->second;
    data.settings.items[settingsItem].set = 1;
  }
  return VexResult::kOk;
}

int32_t DriverInstance::ApplyPreset(int32_t index) {
  VEX_PRESETDATAW data{};
  if (int32_t code = GetPreset(index, data)) return code;
  return SetData(data.settings);
}

}  // namespace refdriver
