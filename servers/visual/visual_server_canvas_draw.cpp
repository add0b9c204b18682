// The drawing of one canvas: its item trees walked into per-z lists, rectangles, clips,
// y-sorting, light masking and mirrored passes, handed to the canvas renderer.

#include <cstring>
#include <vector>

#include "core/math/math_funcs.h"
#include "core/sort_array.h"
#include "servers/visual/rasterizer.h"
#include "servers/visual/visual_server_canvas.h"
#include "servers/visual/visual_server_globals.h"

typedef RasterizerCanvas::Item::Command Command;

namespace {

Color multiply(const Color &p_a, const Color &p_b) {
	return Color(p_a.r * p_b.r, p_a.g * p_b.g, p_a.b * p_b.b, p_a.a * p_b.a);
}

// Sorts siblings by draw_index. _gather_enter runs it only when child_order_dirty is set, so code
// that changes an index or the child list has to set that flag for the new order to show.
struct ChildIndexOrder {
	bool operator()(const VisualServerCanvas::Item *p_left, const VisualServerCanvas::Item *p_right) const {
		return p_left->draw_index < p_right->draw_index;
	}
};

// The sort moves whole CanvasChild entries, so each mirroring offset stays with its item.
struct CanvasChildIndexOrder {
	bool operator()(const VisualServerCanvas::Canvas::CanvasChild &p_left, const VisualServerCanvas::Canvas::CanvasChild &p_right) const {
		return p_left.item->draw_index < p_right.item->draw_index;
	}
};

// Items whose y positions differ by less than the tolerance keep their collection order.
struct YSortOrder {
	bool operator()(const VisualServerCanvas::Item *p_left, const VisualServerCanvas::Item *p_right) const {
		const real_t a = p_left->ysort_position.y;
		const real_t b = p_right->ysort_position.y;
		// The tolerance grows with the size of the left y, because float steps do too: at y = 500
		// it is 0.005, so 500 and 500.003 count as level and ysort_order decides. Below |y| = 1
		// the floor of 0.00001 takes over.
		real_t tolerance = Math::abs(a) * real_t(0.00001);
		if (tolerance < real_t(0.00001)) {
			tolerance = real_t(0.00001);
		}
		if (a == b || Math::abs(a - b) < tolerance) {
			return p_left->ysort_order < p_right->ysort_order;
		}
		return a < b;
	}
};

// The first point seeds the rectangle, since growing a default Rect2 would pull the origin into
// the result. With no points the default Rect2 comes back.
Rect2 span_points(const Vector2 *p_points, int p_count) {
	Rect2 r;
	for (int i = 0; i < p_count; i++) {
		if (i == 0) {
			r.position = p_points[i];
		} else {
			r.expand_to(p_points[i]);
		}
	}
	return r;
}

Rect2 aabb_as_rect(const AABB &p_aabb) {
	return Rect2(p_aabb.position.x, p_aabb.position.y, p_aabb.size.x, p_aabb.size.y);
}

// Whether the ranges of two point sets projected on p_axis are disjoint.
bool separated_on(const Vector2 &p_axis, const Vector2 *p_a, const Vector2 *p_b) {
	real_t min_a = p_axis.dot(p_a[0]);
	real_t max_a = min_a;
	real_t min_b = p_axis.dot(p_b[0]);
	real_t max_b = min_b;
	for (int i = 1; i < 4; i++) {
		const real_t da = p_axis.dot(p_a[i]);
		const real_t db = p_axis.dot(p_b[i]);
		min_a = MIN(min_a, da);
		max_a = MAX(max_a, da);
		min_b = MIN(min_b, db);
		max_b = MAX(max_b, db);
	}
	// The comparisons are strict, so ranges that merely touch are not disjoint. This matches the
	// border-inclusive test that rect_overlaps_transformed_rect makes first.
	return max_a < min_b || max_b < min_a;
}

} // namespace

bool VisualServerCanvas::rect_overlaps_transformed_rect(const Rect2 &p_rect, const Transform2D &p_xform, const Rect2 &p_rect2) {
	// The bounding box of the placed rectangle decides on the first rectangle's axes.
	if (!p_rect.intersects(p_xform.xform(p_rect2), true)) {
		return false;
	}
	// The remaining axes are those of the placed rectangle. Example: a 10x10 square at the origin
	// and another turned 45 degrees with its corner at (16, 7) have overlapping bounding boxes,
	// but along elements[0] the first ends near 14.14 and the second starts near 16.26, so they do
	// not meet. The axes need no normalizing, because both sets are scaled alike.
	const Vector2 first[4] = {
		p_rect.position,
		p_rect.position + Vector2(p_rect.size.x, 0),
		p_rect.position + p_rect.size,
		p_rect.position + Vector2(0, p_rect.size.y),
	};
	const Vector2 second[4] = {
		p_xform.xform(p_rect2.position),
		p_xform.xform(p_rect2.position + Vector2(p_rect2.size.x, 0)),
		p_xform.xform(p_rect2.position + p_rect2.size),
		p_xform.xform(p_rect2.position + Vector2(0, p_rect2.size.y)),
	};
	return !separated_on(p_xform.elements[0], first, second) && !separated_on(p_xform.elements[1], first, second);
}

// Returns the cached rectangle in the item's own space, or rebuilds it by merging one rectangle
// per drawing command. A custom rectangle is never recomputed, while an item with
// update_when_visible is rebuilt on every call, even when it is not dirty.
Rect2 VisualServerCanvas::compute_item_rect(Item *p_item) {
	if (p_item->use_custom_rect || (!p_item->rect_dirty && !p_item->update_when_visible)) {
		return p_item->rect;
	}
	if (p_item->commands.empty()) {
		p_item->rect = Rect2();
		p_item->rect_dirty = false;
		return p_item->rect;
	}

	const Transform2D *pending = nullptr;
	bool first = true;
	for (uint32_t i = 0; i < p_item->commands.size(); i++) {
		const Command *c = p_item->commands[i];
		Rect2 r;
		switch (c->type) {
			case Command::TYPE_LINE: {
				const RasterizerCanvas::Item::CommandLine *line = static_cast<const RasterizerCanvas::Item::CommandLine *>(c);
				r.position = line->from;
				r.expand_to(line->to);
			} break;
			case Command::TYPE_POLYLINE: {
				const RasterizerCanvas::Item::CommandPolyLine *pline = static_cast<const RasterizerCanvas::Item::CommandPolyLine *>(c);
				// Triangles are measured in preference to the line points when both are present.
				if (pline->triangles.size()) {
					r = span_points(pline->triangles.ptr(), pline->triangles.size());
				} else {
					r = span_points(pline->lines.ptr(), pline->lines.size());
				}
			} break;
			case Command::TYPE_RECT: {
				r = static_cast<const RasterizerCanvas::Item::CommandRect *>(c)->rect;
			} break;
			case Command::TYPE_NINEPATCH: {
				r = static_cast<const RasterizerCanvas::Item::CommandNinePatch *>(c)->rect;
			} break;
			case Command::TYPE_PRIMITIVE: {
				const RasterizerCanvas::Item::CommandPrimitive *prim = static_cast<const RasterizerCanvas::Item::CommandPrimitive *>(c);
				r = span_points(prim->points.ptr(), prim->points.size());
			} break;
			case Command::TYPE_POLYGON: {
				const RasterizerCanvas::Item::CommandPolygon *polygon = static_cast<const RasterizerCanvas::Item::CommandPolygon *>(c);
				const int point_count = polygon->points.size();
				r = span_points(polygon->points.ptr(), point_count);
				// Skinning needs four bone indices and four weights per point, so 10 points need
				// 40 of each. With any other count the polygon keeps the rectangle of its unposed
				// points.
				if (p_item->skeleton.is_valid() && polygon->bones.size() == point_count * 4 && polygon->weights.size() == point_count * 4) {
					const int bone_count = VSG::storage->skeleton_get_bone_count(p_item->skeleton);
					if (bone_count > 0) {
						// A negative width marks a bone that has no point yet.
						LocalArray<Rect2> bone_rects;
						bone_rects.resize(uint32_t(bone_count));
						for (int b = 0; b < bone_count; b++) {
							bone_rects[uint32_t(b)] = Rect2(0, 0, -1, -1);
						}
						const Vector2 *points = polygon->points.ptr();
						const int *bones = polygon->bones.ptr();
						const float *weights = polygon->weights.ptr();
						for (int j = 0; j < point_count; j++) {
							for (int k = 0; k < 4; k++) {
								const int bone = bones[j * 4 + k];
								// A bone index the skeleton does not have is ignored.
								if (weights[j * 4 + k] == 0 || bone < 0 || bone >= bone_count) {
									continue;
								}
								Rect2 &br = bone_rects[uint32_t(bone)];
								if (br.size.x < 0) {
									// The tiny positive size makes the width non-negative, so the
									// bone's next point expands this rectangle instead of starting
									// it again.
									br = Rect2(points[j], Vector2(0.00001f, 0.00001f));
								} else {
									br.expand_to(points[j]);
								}
							}
						}
						Rect2 all;
						for (int b = 0; b < bone_count; b++) {
							const Transform2D bone_xform = VSG::storage->skeleton_bone_get_transform_2d(p_item->skeleton, b);
							const Rect2 mapped = bone_xform.xform(bone_rects[uint32_t(b)]);
							all = b == 0 ? mapped : all.merge(mapped);
						}
						r = r.merge(all);
					} else {
						r = r.merge(Rect2());
					}
				}
			} break;
			case Command::TYPE_MESH: {
				const RasterizerCanvas::Item::CommandMesh *mesh = static_cast<const RasterizerCanvas::Item::CommandMesh *>(c);
				r = aabb_as_rect(VSG::storage->mesh_get_aabb(mesh->mesh, RID()));
			} break;
			case Command::TYPE_MULTIMESH: {
				const RasterizerCanvas::Item::CommandMultiMesh *mm = static_cast<const RasterizerCanvas::Item::CommandMultiMesh *>(c);
				r = aabb_as_rect(VSG::storage->multimesh_get_aabb(mm->multimesh));
			} break;
			case Command::TYPE_PARTICLES: {
				const RasterizerCanvas::Item::CommandParticles *part = static_cast<const RasterizerCanvas::Item::CommandParticles *>(c);
				if (part->particles.is_valid()) {
					r = aabb_as_rect(VSG::storage->particles_get_aabb(part->particles));
				}
			} break;
			case Command::TYPE_CIRCLE: {
				const RasterizerCanvas::Item::CommandCircle *circle = static_cast<const RasterizerCanvas::Item::CommandCircle *>(c);
				// A radius of 5 around (10, 10) gives position (5, 5) and size (10, 10).
				r.position = circle->position - Vector2(circle->radius, circle->radius);
				r.size = Vector2(circle->radius * 2.0f, circle->radius * 2.0f);
			} break;
			case Command::TYPE_TRANSFORM: {
				// Moves only the rectangle of the command after it.
				pending = &static_cast<const RasterizerCanvas::Item::CommandTransform *>(c)->transform;
				// Skips the merge below, so a transform command adds no rectangle of its own and
				// does not use up the first flag.
				continue;
			}
			default:
				break;
		}
		if (pending) {
			r = pending->xform(r);
			pending = nullptr;
		}
		if (first) {
			// The first rectangle replaces the stored one, which still holds the previous result.
			// Merging into it would let the item's bounds grow but never shrink.
			p_item->rect = r;
			first = false;
		} else {
			p_item->rect = p_item->rect.merge(r);
		}
	}
	p_item->rect_dirty = false;
	return p_item->rect;
}

// Both walks below keep their own stack instead of recursing: an item tree as deep as a
// game makes it would otherwise overflow the native stack.

void VisualServerCanvas::collect_y_sorted(Item *p_item, const Transform2D &p_transform, RasterizerCanvas::Item *p_material_owner, const Color &p_modulate, LocalArray<Item *> *r_items, int &r_index) {
	// One level per item whose children are being listed, with the transform, modulate and
	// material owner they inherit. _gather_enter starts the walk from an identity transform and
	// white, so what is stored on the items is relative to the y-sorting root.
	struct Level {
		Item *item;
		Transform2D transform;
		RasterizerCanvas::Item *material_owner;
		Color modulate;
		uint32_t next;
	};
	std::vector<Level> stack;
	stack.push_back({ p_item, p_transform, p_material_owner, p_modulate, 0 });
	while (!stack.empty()) {
		Level &level = stack.back();
		if (level.next >= level.item->children.size()) {
			stack.pop_back();
			continue;
		}
		Item *child = level.item->children[level.next++];
		// A hidden child takes its whole subtree out of both the count and the list.
		if (!child->visible) {
			continue;
		}
		if (r_items) {
			r_items->push_back(child);
			// ysort_transform and ysort_modulate hold only what comes from above the child. Its
			// own transform and modulate are applied later by _gather_enter, so including them
			// here would apply them twice.
			child->ysort_modulate = level.modulate;
			child->ysort_transform = level.transform;
			// The child's origin is taken into the root's space, so that items from different
			// depths can be compared by y.
			child->ysort_position = level.transform.xform(child->transform.elements[2]);
			child->draw_material_owner = child->use_parent_material ? level.material_owner : nullptr;
			child->ysort_order = r_index;
		}
		// Advances with or without r_items, so a counting call and a filling call over an
		// unchanged tree end on the same number.
		r_index++;
		if (child->sort_children_by_y) {
			// Its children come before the next sibling, as a depth-first walk gives them.
			const Level inner = { child, level.transform * child->transform, child->use_parent_material ? level.material_owner : child,
				multiply(level.modulate, child->modulate), 0 };
			stack.push_back(inner);
		}
	}
}

// One item of the gathering walk: what its children inherit, and where the walk is.
struct VisualServerCanvas::GatherLevel {
	VisualServerCanvas::Item *item = nullptr;
	Transform2D xform;
	Rect2 global_rect;
	Color modulate;
	int z = 0;
	RasterizerCanvas::Item *clip_owner = nullptr;
	RasterizerCanvas::Item *material_owner = nullptr;
	LocalArray<VisualServerCanvas::Item *> ysorted;
	bool use_ysorted = false;
	int child_count = 0;
	// 0: the children drawn behind the item; 1: the item, then the others.
	int pass = 0;
	// -1 until the pass has begun.
	int next_child = -1;

	VisualServerCanvas::Item *child(int p_index) const { return use_ysorted ? ysorted[uint32_t(p_index)] : item->children[uint32_t(p_index)]; }
};

// Prepares an item and pushes its level, returning true. A hidden or nearly transparent item
// returns false and pushes nothing, which drops its whole subtree. gather_item ignores the result
// and simply goes on with whatever level is on top.
bool VisualServerCanvas::_gather_enter(std::vector<GatherLevel> &r_stack, Item *p_item, const Transform2D &p_transform, const Rect2 &p_clip_rect, const Color &p_modulate, int p_z, RasterizerCanvas::Item *p_clip_owner, RasterizerCanvas::Item *p_material_owner) {
	Item *ci = p_item;
	if (!ci->visible) {
		return false;
	}
	if (ci->child_order_dirty) {
		IntroSorter<Item *, ChildIndexOrder> sorter;
		sorter.sort(ci->children.ptr(), int(ci->children.size()));
		ci->child_order_dirty = false;
	}

	const Rect2 rect = compute_item_rect(ci);
	const Transform2D xform = p_transform * ci->transform;
	Rect2 global_rect = xform.xform(rect);
	// Moves the rectangle into the space of p_clip_rect for the overlap test and clipping. With a
	// clip rectangle at (100, 0), an item at (20, 30) gets (120, 30); gather_item subtracts the
	// offset again for view_rect.
	global_rect.position += p_clip_rect.position;

	// A null draw_material_owner means the item uses its own material. An item that does not
	// inherit, or has nobody to inherit from, becomes the owner passed down to its children.
	if (ci->use_parent_material && p_material_owner) {
		ci->draw_material_owner = p_material_owner;
	} else {
		p_material_owner = ci;
		ci->draw_material_owner = nullptr;
	}

	const Color modulate = multiply(ci->modulate, p_modulate);
	// Alpha multiplies down the tree: a parent at 0.1 with a child at 0.06 gives 0.006, so the
	// child and everything below it are skipped.
	if (double(modulate.a) < 0.007) {
		return false;
	}

	if (ci->clip) {
		// Nested clips intersect. The owner's draw_clip_rect is already up to date, because
		// ancestors are entered before their descendants. The result is then rounded to whole
		// units: x = 10.4 becomes 10 and a width of 20.6 becomes 21.
		Rect2 clip_rect = p_clip_owner ? p_clip_owner->draw_clip_rect.clip(global_rect) : global_rect;
		clip_rect.position.x = Math::round(clip_rect.position.x);
		clip_rect.position.y = Math::round(clip_rect.position.y);
		clip_rect.size.x = Math::round(clip_rect.size.x);
		clip_rect.size.y = Math::round(clip_rect.size.y);
		ci->draw_clip_rect = clip_rect;
		ci->draw_clip_owner = ci;
	} else {
		ci->draw_clip_owner = p_clip_owner;
	}

	r_stack.emplace_back();
	// Valid only until the next level is added, since the vector may move its elements.
	GatherLevel &level = r_stack.back();
	level.item = ci;
	level.xform = xform;
	level.global_rect = global_rect;
	level.modulate = modulate;
	level.clip_owner = ci->draw_clip_owner;
	level.material_owner = p_material_owner;
	level.child_count = int(ci->children.size());
	if (ci->sort_children_by_y) {
		// -1 means not counted yet. The count only sizes the reserve below; child_count comes from
		// the filled array.
		if (ci->ysort_count == -1) {
			int count = 0;
			collect_y_sorted(ci, Transform2D(), p_material_owner, Color(1, 1, 1, 1), nullptr, count);
			ci->ysort_count = count;
		}
		level.ysorted.reserve(uint32_t(ci->ysort_count));
		int index = 0;
		collect_y_sorted(ci, Transform2D(), p_material_owner, Color(1, 1, 1, 1), &level.ysorted, index);
		IntroSorter<Item *, YSortOrder> sorter;
		sorter.sort(level.ysorted.ptr(), int(level.ysorted.size()));
		level.use_ysorted = true;
		level.child_count = int(level.ysorted.size());
	}

	if (ci->z_as_relative_to_parent) {
		// The clamp matters because z, less CANVAS_ITEM_Z_MIN, indexes the list arrays in
		// gather_item. An absolute z_index is taken as it stands and must already lie in that
		// range.
		level.z = CLAMP(p_z + ci->z_index, int(VS::CANVAS_ITEM_Z_MIN), int(VS::CANVAS_ITEM_Z_MAX));
	} else {
		level.z = ci->z_index;
	}
	return true;
}

// Walks the tree depth first and appends visible items to one linked list per z. Append order is
// draw order within a z. The caller clears heads and tails first; further calls with the same
// arrays continue the lists, which is how draw_canvas joins several trees.
void VisualServerCanvas::gather_item(Item *p_item, const Transform2D &p_transform, const Rect2 &p_clip_rect, const Color &p_modulate, int p_z, Item **r_heads, Item **r_tails, RasterizerCanvas::Item *p_clip_owner, RasterizerCanvas::Item *p_material_owner) {
	std::vector<GatherLevel> stack;
	_gather_enter(stack, p_item, p_transform, p_clip_rect, p_modulate, p_z, p_clip_owner, p_material_owner);
	while (!stack.empty()) {
		GatherLevel &level = stack.back();
		Item *ci = level.item;
		// Children drawn behind the parent go first, the item itself in between.
		const bool behind = level.pass == 0;
		if (level.next_child == -1) {
			level.next_child = 0;
			if (!behind) {
				if (ci->back_buffer_copy) {
					ci->back_buffer_copy->screen_rect = level.xform.xform(ci->back_buffer_copy->rect).clip(p_clip_rect);
				}
				// Stops at the largest value, as signed overflow is undefined.
				if (ci->update_when_visible && VSG::changes < INT32_MAX) {
					VSG::changes++;
				}
				// Only the item itself is culled here. Its children are still walked, since they
				// can reach into the clip rectangle when their parent does not. An item with a
				// back buffer copy is listed even without commands or overlap.
				if ((!ci->commands.empty() && p_clip_rect.intersects(level.global_rect, true)) || ci->back_buffer_copy) {
					ci->draw_transform = level.xform;
					// self_modulate enters only here, so it tints the item but not its children,
					// which inherit level.modulate.
					ci->draw_modulate = multiply(ci->self_modulate, level.modulate);
					ci->view_rect = Rect2(level.global_rect.position - p_clip_rect.position, level.global_rect.size);
					ci->light_masked = false;
					// Cuts the link left from an earlier gathering, which could otherwise chain
					// into items of another list.
					ci->z_list_next = nullptr;
					// Shifts z so that the lowest level lands at index 0.
					const int idx = level.z - VS::CANVAS_ITEM_Z_MIN;
					if (r_tails[idx]) {
						r_tails[idx]->z_list_next = ci;
					} else {
						r_heads[idx] = ci;
					}
					r_tails[idx] = ci;
				}
			}
		}
		if (level.next_child < level.child_count) {
			Item *child = level.child(level.next_child++);
			// Lets a child through in only one of the two passes, so it is not gathered twice.
			if (child->draw_behind_parent != behind) {
				continue;
			}
			// Entering the child may move the levels: what it inherits is taken first.
			const Transform2D xform = level.xform;
			const Color modulate = level.modulate;
			const int z = level.z;
			RasterizerCanvas::Item *const clip_owner = level.clip_owner;
			if (ci->sort_children_by_y) {
				if (child->sort_children_by_y) {
					continue; // Its descendants are among the y-sorted children already.
				}
				// The stored y-sort values bridge the levels between this item and a deeper
				// descendant. The child's own transform is then applied on entry, giving the same
				// placement as a walk through its parents.
				_gather_enter(stack, child, xform * child->ysort_transform, p_clip_rect, multiply(modulate, child->ysort_modulate), z, clip_owner, child->draw_material_owner);
			} else {
				_gather_enter(stack, child, xform, p_clip_rect, modulate, z, clip_owner, level.material_owner);
			}
			continue;
		}
		if (behind) {
			level.pass = 1;
			// Resets the walk so that the opening block runs again, this time listing the item
			// itself before its remaining children.
			level.next_child = -1;
			continue;
		}
		stack.pop_back();
	}
}

// Sets light_masked on each item in the list that at least one masked light reaches. It needs
// view_rect and the cleared flag from gather_item, so it runs after gathering and before the list
// is drawn. The cheap layer, mask and z tests come before the geometric one.
void VisualServerCanvas::_light_mask_items(int p_z, RasterizerCanvas::Item *p_list, RasterizerCanvas::Light *p_masked_lights, int p_canvas_layer) {
	for (RasterizerCanvas::Item *ci = p_list; ci; ci = ci->z_list_next) {
		for (RasterizerCanvas::Light *light = p_masked_lights; light; light = light->next_masked) {
			if (p_canvas_layer < light->layer_min || p_canvas_layer > light->layer_max) {
				continue;
			}
			if (!(ci->light_mask & light->item_cull_mask)) {
				continue;
			}
			if (p_z < light->z_min || p_z > light->z_max) {
				continue;
			}
			if (!rect_overlaps_transformed_rect(ci->view_rect, light->final_transform, light->texture_rect)) {
				continue;
			}
			ci->light_masked = true;
		}
	}
}

// Gathers and draws one tree as a complete pass with its own begin and end. The gathering starts
// from white because the canvas modulate goes to the renderer separately; passing it to both would
// hand it over twice.
void VisualServerCanvas::draw_item_tree(Item *p_item, const Transform2D &p_transform, const Rect2 &p_clip_rect, const Color &p_modulate, RasterizerCanvas::Light *p_lights) {
	memset(z_list_heads, 0, Z_RANGE * sizeof(Item *));
	memset(z_list_tails, 0, Z_RANGE * sizeof(Item *));
	gather_item(p_item, p_transform, p_clip_rect, Color(1, 1, 1, 1), 0, z_list_heads, z_list_tails, nullptr, nullptr);

	VSG::canvas_render->begin_item_lists(p_modulate, p_lights, p_transform);
	for (int i = 0; i < Z_RANGE; i++) {
		if (z_list_heads[i]) {
			VSG::canvas_render->draw_item_list(z_list_heads[i], i + VS::CANVAS_ITEM_Z_MIN, p_modulate, p_lights, p_transform);
		}
	}
	VSG::canvas_render->end_item_lists();
}

void VisualServerCanvas::draw_canvas(Canvas *p_canvas, const Transform2D &p_transform, RasterizerCanvas::Light *p_lights, RasterizerCanvas::Light *p_masked_lights, const Rect2 &p_clip_rect, int p_canvas_layer) {
	VSG::canvas_render->begin_canvas();

	if (p_canvas->child_order_dirty) {
		IntroSorter<Canvas::CanvasChild, CanvasChildIndexOrder> sorter;
		sorter.sort(p_canvas->children.ptr(), int(p_canvas->children.size()));
		p_canvas->child_order_dirty = false;
	}

	const int count = int(p_canvas->children.size());
	Canvas::CanvasChild *children = p_canvas->children.ptr();
	bool mirrored = false;
	for (int i = 0; i < count; i++) {
		// A NaN offset counts as set.
		if (!(children[i].mirroring.x == 0) || !(children[i].mirroring.y == 0)) {
			mirrored = true;
			break;
		}
	}

	if (!mirrored) {
		// All children share these lists, so z order holds across the whole canvas: an item with a
		// low z in the last child is still drawn before a higher one in the first.
		Item *heads[Z_RANGE];
		Item *tails[Z_RANGE];
		memset(heads, 0, sizeof(heads));
		memset(tails, 0, sizeof(tails));
		for (int i = 0; i < count; i++) {
			gather_item(children[i].item, p_transform, p_clip_rect, Color(1, 1, 1, 1), 0, heads, tails, nullptr, nullptr);
		}
		VSG::canvas_render->begin_item_lists(p_canvas->modulate, p_lights, p_transform);
		// Ascending index means ascending z, so higher levels are drawn over lower ones.
		for (int i = 0; i < Z_RANGE; i++) {
			if (!heads[i]) {
				continue;
			}
			if (p_masked_lights) {
				_light_mask_items(i + VS::CANVAS_ITEM_Z_MIN, heads[i], p_masked_lights, p_canvas_layer);
			}
			VSG::canvas_render->draw_item_list(heads[i], i + VS::CANVAS_ITEM_Z_MIN, p_canvas->modulate, p_lights, p_transform);
		}
		VSG::canvas_render->end_item_lists();
	} else {
		// Each copy is gathered and drawn before the next begins, because gathering overwrites the
		// items' draw_transform and list links. Here z orders items only within one copy of one
		// child.
		for (int i = 0; i < count; i++) {
			const Vector2 m = children[i].mirroring;
			Item *item = children[i].item;
			draw_item_tree(item, p_transform, p_clip_rect, p_canvas->modulate, p_lights);
			if (m.x != 0) {
				// The offset is applied before the canvas transform and so scales with it:
				// mirroring of (1024, 0) on a canvas scaled by 2 draws a second copy 2048 units to
				// the right. With both axes set there are four copies, the last one on the
				// diagonal.
				draw_item_tree(item, p_transform * Transform2D(1, 0, 0, 1, m.x, 0), p_clip_rect, p_canvas->modulate, p_lights);
			}
			if (m.y != 0) {
				draw_item_tree(item, p_transform * Transform2D(1, 0, 0, 1, 0, m.y), p_clip_rect, p_canvas->modulate, p_lights);
			}
			if (m.x != 0 && m.y != 0) {
				draw_item_tree(item, p_transform * Transform2D(1, 0, 0, 1, m.x, m.y), p_clip_rect, p_canvas->modulate, p_lights);
			}
		}
	}

	VSG::canvas_render->end_canvas();
}
