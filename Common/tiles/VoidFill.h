#ifndef KV_VOID_FILL_H
#define KV_VOID_FILL_H

#include <cstddef>

#include <wx/defs.h>

/// Filling the voids of a tile, so that a heightmap has no pits: each void
/// sample takes the inverse-distance-weighted mean (weights 1/d²) of the
/// valid samples on its void's edge that lie within `distance` samples of
/// it. A void sample farther than that from every valid sample stays void.
/// A void is a group of void samples that touch, corners included; its
/// edge is the valid samples that touch it. Only the samples a tile was
/// loaded with are weighed, never a value filled in.
namespace VoidFill
{
/// The search distance when none is given, in samples.
constexpr int kDefaultDistance = 100;

/// Fills the voids of the `size` × `size` grid `samples` (row-major) in
/// place; returns how many samples were filled. With `everyVoid`, the
/// samples of a void that lie beyond `distance` from its edge are filled
/// too, a ring at a time from the outside in, each with the mean of the
/// heights around it already there (so a heightmap has no pits); `beyond`,
/// when given, receives how many were filled so.
std::size_t Fill(wxInt16* samples, int size, int distance, bool everyVoid = false, std::size_t* beyond = nullptr);
}

#endif
