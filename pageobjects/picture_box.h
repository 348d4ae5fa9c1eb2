// Picture boxes: rectangle objects that show a picture.
//
// CPictureBox holds a picture file's bytes (CPic) and draws them with its
// placement (fit keeping the aspect and centred unless changed); a GIF
// picture also loads into the box's AnimatedGif player, which the page
// window's timer steps. CPCXPictureBox holds a monochrome PCX picture of the
// DOS version and draws it at its natural size scaled by the zoom. Neither
// picture is rotated or flipped with the box.
//
// Stored forms, after the rectangle object's:
//   CPictureBox     32-bit placement, then the picture (tag 0x4947, byte
//                   count, the file's bytes);
//   CPCXPictureBox  the PCX picture (tag 0x5058).
#pragma once

#include <cstdint>
#include <memory>

#include "pageobjects/animated_gif.h"
#include "pageobjects/pcxpic.h"
#include "pageobjects/pic.h"
#include "pageobjects/rect_com.h"

namespace pageview {

class CPictureBox : public CRectCom {
 public:
  // No line and no fill settings.
  CPictureBox() { m_flags &= ~static_cast<std::uint32_t>(kObjectHasLine | kObjectHasFill); }
  ~CPictureBox() override = default;

  std::uint16_t GetTypeCode() const override { return kObjectPictureBox; }
  // After loading the animation is loaded again from the picture.
  void Serialize(textcore::Archive& ar) override;
  std::unique_ptr<textcore::CObject> CreateObject() const override { return std::make_unique<CPictureBox>(); }
  // 128 draws shadow, border and picture; 177 and 181 give the unrotated
  // rectangle as the region; the rest as a rectangle object.
  int OnObjectMessage(int code, void* param, std::intptr_t extra) override;
  // The picture group of the property sets: the picture and its placement.
  void ExchangePictureProperties(textcore::Archive& ar) override;

  // Loads the player from the picture's bytes; the animated flag is its
  // answer (1 for a GIF the player can walk).
  void LoadAnimation();

  std::int32_t m_placement = kPlaceFitCentred;
  CPic m_picture;
  AnimatedGif m_animation;
  std::int32_t m_animated = 0;
};

class CPCXPictureBox : public CRectCom {
 public:
  // No properties dialog.
  CPCXPictureBox() { m_flags &= ~static_cast<std::uint32_t>(kObjectPropertiesDialog); }
  ~CPCXPictureBox() override = default;

  std::uint16_t GetTypeCode() const override { return kObjectPcxPictureBox; }
  void Serialize(textcore::Archive& ar) override;
  std::unique_ptr<textcore::CObject> CreateObject() const override { return std::make_unique<CPCXPictureBox>(); }
  // 128 draws the picture at the block's zoom (destination AND NOT source:
  // the black dots darken what lies below); the rest as a rectangle object.
  int OnObjectMessage(int code, void* param, std::intptr_t extra) override;

  CPCXPic m_picture;
};

}  // namespace pageview
