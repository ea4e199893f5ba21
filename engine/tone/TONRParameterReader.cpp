/*
 * Parses the JKEY_TONR_VALUE member as its own document and copies its integer settings into a
 * TONRParameters.
 */
#include "engine/tone/TONRParameterReader.h"

#include "engine/core/JsonKeys.h"

bool ReadTONRParameters(const JsonParameter& document, TONRParameters& parameters) {
  if (!document.IsObject(JKEY_TONR_VALUE)) return false;
  JsonParameter value;
  if (value.Parse(document.GetObjectText(JKEY_TONR_VALUE)) != 0 || !value.IsObjectRoot()) {
    return false;
  }
  // The record is filled locally, so the caller's parameters stay unchanged on every false return.
  // A negative highlight point is left for ValidateTONR to reject.
  TONRParameters p;
  p.mode = 3;
  p.circleX = value.GetInt(JKEY_TONR_CIRCLE_X);
  p.circleY = value.GetInt(JKEY_TONR_CIRCLE_Y);
  p.toneType = value.GetInt(JKEY_TONR_GAMMA);
  p.brightness = value.GetInt(JKEY_TONR_BRIGHTNESS);
  p.contrast = value.GetInt(JKEY_TONR_CONTRAST);
  p.shadow = value.GetInt(JKEY_TONR_SHADOW);
  p.highlight = value.GetInt(JKEY_TONR_HIGHLIGHT);
  p.maxDensity = value.GetInt(JKEY_TONR_MAX_OD);
  p.highlightPoint = value.GetInt(JKEY_TONR_HIGHLIGHT_POINT);
  if (p.highlightPoint > 1) p.highlightPoint = 1;
  p.colorToning = 255;
  parameters = p;
  return true;
}
