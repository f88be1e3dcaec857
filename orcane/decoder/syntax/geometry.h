#pragma once

#include "orcane/common/parameter_sets.h"

namespace orcane {

// The size and the look of a sequence's frames, in luma samples.
struct OrcPicGeometry {
  int codedWidth = 0;
  int codedHeight = 0;
  int cropLeft = 0;
  int cropRight = 0;  // the first column beyond the window
  int cropTop = 0;
  int cropBottom = 0;  // the first row beyond it
  bool frame_mbs_only_flag = false;
  bool mb_adaptive_frame_field_flag = false;
  int video_format = 0;
  bool video_full_range_flag = false;
  bool colour_description_present_flag = false;
  int colour_primaries = 0;
  int transfer_characteristics = 0;
  int matrix_coefficients = 0;
  int aspect_ratio_idc = 0;
  int sar_width = 0;
  int sar_height = 0;
  int chroma_sample_loc_type_top_field = 0;
  int chroma_sample_loc_type_bottom_field = 0;
  bool auxiliaryPicture = false;  // only an SPS extension says so, and the parser reads none

  int VisibleWidth() const { return cropRight - cropLeft; }
  int VisibleHeight() const { return cropBottom - cropTop; }
};

OrcPicGeometry OrcDecPictureGeometry(const OrcSps& sps);

// That of one field of such a frame.
OrcPicGeometry FieldGeometry(OrcPicGeometry frame);

// Whether pictures of the one sequence fit buffers made for the other.
bool HaveSameFrameSize(const OrcSps& a, const OrcSps& b);

}  // namespace orcane
