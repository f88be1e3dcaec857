/*
 * Turns an SPS into the size, cropping window and display properties of its frames, and derives
 * from that the geometry of a single field. The SPS gives cropping as distances from the edges in
 * crop units; the result holds positions in luma samples.
 */
#include "orcane/decoder/syntax/geometry.h"

#include "orcane/common/planes.h"

namespace orcane {

OrcPicGeometry OrcDecPictureGeometry(const OrcSps& sps) {
  // H.264 7.4.2.1.1.
  const int cropUnitX = sps.chroma_format_idc == 0 ? 1 : 2;
  // Where fields are possible the vertical unit doubles, so that both fields lose equally many
  // rows. With chroma, a height of 1088 and a bottom offset of 2, the window ends at 1088 - 4 * 2
  // = 1080.
  const int cropUnitY = sps.frame_mbs_only_flag ? cropUnitX : 2 * cropUnitX;
  const int width = kMbSize * sps.PicWidthInMbs();
  const int height = kMbSize * sps.FrameHeightInMbs();
  const OrcVui& vui = sps.vui;
  return {.codedWidth = width,
          .codedHeight = height,
          .cropLeft = cropUnitX * sps.frame_crop_left_offset,
          .cropRight = width - cropUnitX * sps.frame_crop_right_offset,
          .cropTop = cropUnitY * sps.frame_crop_top_offset,
          .cropBottom = height - cropUnitY * sps.frame_crop_bottom_offset,
          .frame_mbs_only_flag = sps.frame_mbs_only_flag,
          .mb_adaptive_frame_field_flag = sps.mb_adaptive_frame_field_flag,
          .video_format = vui.video_format,
          .video_full_range_flag = vui.video_full_range_flag,
          .colour_description_present_flag = vui.colour_description_present_flag,
          .colour_primaries = vui.colour_primaries,
          .transfer_characteristics = vui.transfer_characteristics,
          .matrix_coefficients = vui.matrix_coefficients,
          .aspect_ratio_idc = vui.aspect_ratio_idc,
          .sar_width = vui.sar_width,
          .sar_height = vui.sar_height,
          .chroma_sample_loc_type_top_field = vui.chroma_sample_loc_type_top_field,
          .chroma_sample_loc_type_bottom_field = vui.chroma_sample_loc_type_bottom_field,
          .auxiliaryPicture = sps.aux_format_idc != 0};
}

OrcPicGeometry FieldGeometry(OrcPicGeometry frame) {
  // Only vertical values change: 1088 rows shown up to 1080 become 544 shown up to 540.
  frame.codedHeight /= 2;
  frame.cropTop /= 2;
  frame.cropBottom /= 2;
  return frame;
}

bool HaveSameFrameSize(const OrcSps& a, const OrcSps& b) {
  return a.PicWidthInMbs() == b.PicWidthInMbs() && a.FrameHeightInMbs() == b.FrameHeightInMbs();
}

}  // namespace orcane
