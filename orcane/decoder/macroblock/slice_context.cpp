/*
 * Derives from a slice's headers and reference lists what parsing and reconstruction look up
 * later. OrcDecSetupSliceCtx fills the plain fields first, because the checks and SetUpView read
 * them back, then checks addresses and lists, and only then builds the views and the
 * dequantisation tables. After OrcErrBadData the context is half new: its views and tables are
 * still what they were before the call.
 */
#include "orcane/decoder/macroblock/slice_context.h"

#include "orcane/common/scaling_lists.h"

namespace orcane {
namespace {

// An MBAFF frame may use half the table, because a field macroblock's list has both fields of each
// frame entry. Slices without lists pass.
bool ListsFit(const OrcSliceHeader& header, const OrcRefListSet& lists) {
  const int longest = kMaxRefIdxCount >> header.mbaffFrame;
  for (int list = 0; list < header.ListCount(); ++list)
    if (lists.count[list] < 1 || lists.count[list] > longest) return false;
  return true;
}

OrcWeighting OrcDecSetupWeightedPred(const OrcPps& pps, OrcSliceType sliceType) {
  if (sliceType == kSliceB) return static_cast<OrcWeighting>(pps.weighted_bipred_idc);
  return sliceType == kSliceP && pps.weighted_pred_flag ? OrcWeighting::kExplicit : OrcWeighting::kDefault;
}

void OrcDecBuildWeightTables(OrcSliceView& view) {
  const std::array<int, 2>& count = view.references.lists.count;
  for (int i = 0; i < count[0]; ++i)
    for (int j = 0; j < count[1]; ++j)
      view.implicitWeights[i][j] = static_cast<int16_t>(OrcImplicitWeight(view.references, i, j));
}

void SetUpView(OrcSliceView& view, const OrcSliceContext& context, const OrcMbReferences& references) {
  const OrcStructure structure = references.current.structure;
  view.references = references;
  view.picture = references.current.picture->View(structure);
  for (int list = 0; list < 2; ++list) {
    for (int i = 0; i < references.lists.count[list]; ++i) {
      const OrcRefPicture& entry = references.lists.list[list][i];
      const OrcPlaneView planes = entry.View();
      // Equal parities give 0; fields one parity apart give 2 or -2.
      view.planes[list][i] = {planes.luma.data, planes.chroma.data,
                              2 * (ParityOf(structure) - ParityOf(entry.structure))};
    }
  }
  // Only B slices go on. Both steps below read view.references, stored above.
  if (context.sliceType != kSliceB) return;
  view.direct.StartSlice(view.references, context.input.header->direct_spatial_mv_pred_flag,
                         context.input.sps->direct_8x8_inference_flag);
  if (context.weighting == OrcWeighting::kImplicit) OrcDecBuildWeightTables(view);
}

void OrcDecBuildDequantTables(OrcSliceContext& context) {
  const OrcScalingLists lists = OrcResolveScalingLists(*context.input.sps, *context.input.pps);
  // A slice that resolves to the lists of the last build keeps its tables.
  if (lists == context.scalingLists) return;
  context.scalingLists = lists;
  OrcBuildLevelScale(lists, context.levelScale);
}

}  // namespace

OrcStatus OrcDecSetupSliceCtx(OrcSliceContext& context, const OrcSliceInput& input) {
  const OrcSliceHeader& header = *input.header;
  // refLists is not dereferenced for a slice without lists.
  const OrcRefListSet lists = header.ListCount() > 0 ? *input.refLists : OrcRefListSet{};
  context.input = input;
  context.sliceType = header.Type();
  context.weighting = OrcDecSetupWeightedPred(*input.pps, context.sliceType);
  context.copyRuns = !header.field_pic_flag && !header.mbaffFrame && context.weighting == OrcWeighting::kDefault;
  context.widthInMbs = input.picture->planes.MbWidth();
  // A field has half the frame's macroblocks: 8160 become 4080.
  context.pictureMbs = input.picture->planes.MbCount() >> header.field_pic_flag;
  context.motion = OrcMotionOf(*input.picture, header.Structure());
  // Has to precede SetUpView, which writes to arrays of kMaxRefIdxCount entries with no bound of
  // its own.
  if (header.firstMbAddr >= input.endMb || input.endMb > context.pictureMbs || !ListsFit(header, lists))
    return OrcErrBadData;

  const OrcMbReferences references = OrcDecMapRefLists({input.picture, header.Structure()}, lists);
  SetUpView(context.views[0], context, references);
  for (int parity = 0; header.mbaffFrame && parity < 2; ++parity)
    SetUpView(context.views[1 + parity], context, OrcDecMapFieldMbRefLists(references, parity));
  OrcDecBuildDequantTables(context);
  return OrcOk;
}

}  // namespace orcane
