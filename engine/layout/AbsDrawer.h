// Base of the memory drawers: owns the image drawer that does the pixel
// work (created by the derived drawer on Init), hands it to the layouter
// for each band and draws a page as bands of kBandRows rows copied into
// the caller's bitmap.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/layout/IDrawer.h"
#include "engine/layout/IImageDrawer.h"

class AbsDrawer : public IDrawer {
 public:
  bool Init() override;
  bool DrawPage(IPageLayouter& layouter, uint8_t* pixels, uint64_t outputBytes,
                JobContext& context) override;
  // Gives the layouter the image drawer; false before Init.
  bool DrawBand(IPageLayouter& layouter, const CVPI::GLRect& band, uint8_t* bandPixels,
                JobContext& context) override;
  virtual void Flush();
  IImageDrawer* ImageDrawer() const { return imageDrawer_.get(); }

 protected:
  virtual std::unique_ptr<IImageDrawer> CreateImageDrawer() = 0;

 private:
  std::unique_ptr<IImageDrawer> imageDrawer_;
};
