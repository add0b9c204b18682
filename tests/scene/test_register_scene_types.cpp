/*
 * Checks what register_scene_types() and unregister_scene_types() do to process-wide state: the
 * scene name table, the class registry, the loaders and savers, the project settings and the
 * default theme. Tests expect the scene types to be registered when they start, so one that takes
 * them down registers them again at its end. ReportCapture collects error reports while it is in
 * scope, and free_made() disposes of objects that ClassDB made. Checks that need an untouched
 * registry, or would leave classes in it, run in a child process that prints a verdict and leaves
 * through _exit().
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/class_db.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "core/resource.h"
#include "scene/gui/graph_edit.h"
#include "scene/gui/tabs.h"
#include "scene/register_scene_types.h"
#include "scene/resources/dynamic_font.h"
#include "scene/resources/font.h"
#include "scene/resources/resource_format_text.h"
#include "scene/resources/shader.h"
#include "scene/resources/texture.h"
#include "scene/resources/material.h"
#include "scene/resources/theme.h"
#include "scene/scene_string_names.h"
#include "tests/core/os/temp_dir.h"
#include "tests/test_utils.h"

namespace {

// The std::string is filled before the temporary returned by utf8() is destroyed, so no caller
// keeps a pointer into it. The copy ends at the first zero byte. Comparing std::string values also
// lets a failed check print readable text.
std::string text(const String &p_text) {
	return p_text.utf8().get_data();
}

// Both strings must match in full within the same report; the right function with another
// condition does not count. Further reports are ignored, so a test that wants silence or an exact
// number looks at capture.count() instead. Messages such as "Error loading custom font '...'" are
// looked up in the condition field, just like plain conditions.
bool reported(const ReportCapture &p_capture, const std::string &p_function, const std::string &p_condition) {
	for (const ReportCapture::Report &r : p_capture.reports) {
		if (r.function == p_function && r.condition == p_condition) {
			return true;
		}
	}
	return false;
}

// Ends an object made by name, whatever its kind.
void free_made(Object *p_object) {
	// init_ref() takes a hold on the new object as a first Ref would, and unreference() gives it
	// back, answering true if it was the last one. With another holder left, freeing the object
	// here would leave that holder with a dead pointer. An object that is no Reference, such as a
	// Tabs control, skips this block and is freed directly.
	if (Reference *r = Object::cast_to<Reference>(p_object)) {
		r->init_ref();
		if (!r->unreference()) {
			return; // Someone else holds it still.
		}
	}
	free_object(p_object);
}

// ---- The scene name table ----

TEST(SceneNameTable, HoldsItsNamesInOrderWithThePathAtSlot112) {
	// The table is read below as raw memory, slot by slot, so the test pins the order of the
	// members as well as their texts. Moving, adding or removing a member of SceneStringNames
	// calls for the same change in the list, in the sizes and in the slot numbers used here.
	const SceneStringNames *names = SceneStringNames::get_singleton();
	ASSERT_NE(names, nullptr);
	// 118 names and one path, nothing else.
	EXPECT_EQ(sizeof(SceneStringNames), 118 * sizeof(StringName) + sizeof(NodePath));
	// The index is the slot number. Entry 112 stands for the path and is not read from this list
	// by the loop; it is there to keep the later indexes in step. The text ".." therefore occurs
	// twice: at 4 as a name and at 112 as the path.
	const char *const expected[119] = {
		"_estimate_cost",
		"_compute_cost",
		"resized",
		".",
		"..",
		"draw",
		"hide",
		"visibility_changed",
		"input_event",
		"_input_event",
		"gui_input",
		"_gui_input",
		"item_rect_changed",
		"shader",
		"shader/unshaded",
		"shader/shading_mode",
		"tree_entered",
		"tree_exiting",
		"tree_exited",
		"ready",
		"size_flags_changed",
		"minimum_size_changed",
		"sleeping_state_changed",
		"idle",
		"iteration",
		"update",
		"updated",
		"line_separation",
		"mouse_entered",
		"mouse_exited",
		"focus_entered",
		"focus_exited",
		"sort_children",
		"finished",
		"emission_finished",
		"animation_finished",
		"animation_changed",
		"animation_started",
		"body_shape_entered",
		"body_entered",
		"body_shape_exited",
		"body_exited",
		"area_shape_entered",
		"area_shape_exited",
		"_body_inout",
		"_area_inout",
		"_get_gizmo_geometry",
		"_can_gizmo_scale",
		"_physics_process",
		"_process",
		"_enter_world",
		"_exit_world",
		"_enter_tree",
		"_exit_tree",
		"_draw",
		"_input",
		"_ready",
		"_unhandled_input",
		"_unhandled_key_input",
		"_pressed",
		"_toggled",
		"_update_scroll",
		"_update_xform",
		"_clips_input",
		"_proxgroup_add",
		"_proxgroup_remove",
		"grouped",
		"ungrouped",
		"has_point",
		"get_drag_data",
		"can_drop_data",
		"drop_data",
		"screen_entered",
		"screen_exited",
		"viewport_entered",
		"viewport_exited",
		"camera_entered",
		"camera_exited",
		"_body_enter_tree",
		"_body_exit_tree",
		"_area_enter_tree",
		"_area_exit_tree",
		"changed",
		"_shader_changed",
		"_spatial_editor_group",
		"_request_gizmo",
		"offset",
		"unit_offset",
		"rotation_mode",
		"rotate",
		"v_offset",
		"h_offset",
		"position",
		"rotation_degrees",
		"scale",
		"_update_remote",
		"_update_pairs",
		"area_entered",
		"area_exited",
		"_get_minimum_size",
		"_im_update",
		"_queue_update",
		"baked_light_changed",
		"_baked_light_changed",
		"_mouse_enter",
		"_mouse_exit",
		"frame_changed",
		"playback/speed",
		"playback/active",
		"autoplay",
		"blend_times",
		"speed",
		"..",
		"default",
		"node_configuration_warning_changed",
		"output",
		"parameters/",
		"tracks_changed",
		"_mesh_changed"
	};
	// A char pointer makes the arithmetic count in bytes, which is needed because the members are
	// of two types whose sizes may differ.
	const char *base = reinterpret_cast<const char *>(names);
	// The offsets worked out in the loop are right only if exactly 112 names lie before the path,
	// so this is checked first.
	EXPECT_EQ(reinterpret_cast<const char *>(&names->path_pp) - base, ptrdiff_t(112 * sizeof(StringName)));
	for (int slot = 0; slot < 119; slot++) {
		// Adds the slot number to a failure message, since failures from different rounds would
		// otherwise point to the same line.
		SCOPED_TRACE(slot);
		if (slot == 112) {
			EXPECT_EQ(names->path_pp, NodePath(".."));
			EXPECT_EQ(text(String(names->path_pp)), "..");
			continue;
		}
		// Slots before the path lie that many names from the start. After it, one NodePath is
		// stepped over and counting goes on from 113: slot 113 ("default") begins right behind the
		// path, and slot 115 ("output") lies two StringNames further on.
		const size_t offset = slot < 112 ? slot * sizeof(StringName) : 112 * sizeof(StringName) + sizeof(NodePath) + (slot - 113) * sizeof(StringName);
		const StringName &name = *reinterpret_cast<const StringName *>(base + offset);
		EXPECT_EQ(name, StringName(expected[slot]));
	}
	// Looked up by text, the pre-built name is the same interned name.
	EXPECT_EQ(names->tree_entered, StringName("tree_entered"));
	EXPECT_EQ(text(String(names->dot)), ".");
	EXPECT_EQ(text(String(names->doubledot)), "..");
}

TEST(SceneNameTable, ComesWithTheSceneTypesAndGoesWithThem) {
	// Takes down the registration found on entry and ends with a new one, so later tests meet the
	// state this one met. The table pointer must become null in between, and the ASSERT after the
	// new registration protects the line that reads through it.
	unregister_scene_types();
	EXPECT_EQ(SceneStringNames::get_singleton(), nullptr);
	register_scene_types();
	ASSERT_NE(SceneStringNames::get_singleton(), nullptr);
	EXPECT_EQ(SceneStringNames::get_singleton()->_ready, StringName("_ready"));
}

TEST(SceneNameTable, ARegistrationKeepsATableAlreadySetUpAndItsUnregistrationReleasesIt) {
	unregister_scene_types();
	// Sets up a table by hand while no scene types are registered, so the registration below meets
	// one that already exists. Making a second table would show as a changed pointer, and
	// complaining about the first would show as a report; the block checks for both.
	SceneStringNames::create();
	const SceneStringNames *before = SceneStringNames::get_singleton();
	ASSERT_NE(before, nullptr);
	{
		ReportCapture capture;
		register_scene_types();
		EXPECT_EQ(SceneStringNames::get_singleton(), before);
		EXPECT_EQ(capture.count(), 0u);
	}
	unregister_scene_types();
	// The table made by hand goes as well, though the registration did not create it. From here on
	// only null checks are used: the old table is gone, and a new one could happen to get the same
	// address, so comparing with the earlier pointer would prove nothing.
	EXPECT_EQ(SceneStringNames::get_singleton(), nullptr);
	register_scene_types();
	EXPECT_NE(SceneStringNames::get_singleton(), nullptr);
}

// ---- Per-class registration ----

struct ClassRow {
	// One row holds what the registry must say about one class. An empty parent marks the root,
	// which in this table is Object alone. is_virtual means that the record must have no creation
	// function, as with CanvasItem.
	const char *name;
	const char *parent;
	bool is_virtual;
};

// Every scene class, under its parent, virtual or creatable.
const ClassRow scene_classes[] = {
		{ "Object", "", false },
		{ "ConfirmationDialog", "AcceptDialog", false },
		{ "AnimationRootNode", "AnimationNode", false },
		{ "AnimationNodeOutput", "AnimationNode", false },
		{ "AnimationNodeOneShot", "AnimationNode", false },
		{ "AnimationNodeAdd2", "AnimationNode", false },
		{ "AnimationNodeAdd3", "AnimationNode", false },
		{ "AnimationNodeBlend2", "AnimationNode", false },
		{ "AnimationNodeBlend3", "AnimationNode", false },
		{ "AnimationNodeTimeScale", "AnimationNode", false },
		{ "AnimationNodeTimeSeek", "AnimationNode", false },
		{ "AnimationNodeTransition", "AnimationNode", false },
		{ "AnimationNodeBlendTree", "AnimationRootNode", false },
		{ "AnimationNodeBlendSpace1D", "AnimationRootNode", false },
		{ "AnimationNodeBlendSpace2D", "AnimationRootNode", false },
		{ "AnimationNodeStateMachine", "AnimationRootNode", false },
		{ "AnimationNodeAnimation", "AnimationRootNode", false },
		{ "AudioStreamSample", "AudioStream", false },
		{ "Button", "BaseButton", false },
		{ "LinkButton", "BaseButton", false },
		{ "TextureButton", "BaseButton", false },
		{ "HBoxContainer", "BoxContainer", false },
		{ "VBoxContainer", "BoxContainer", false },
		{ "ColorPicker", "BoxContainer", false },
		{ "MenuButton", "Button", false },
		{ "CheckBox", "Button", false },
		{ "CheckButton", "Button", false },
		{ "ToolButton", "Button", false },
		{ "OptionButton", "Button", false },
		{ "ColorPickerButton", "Button", false },
		{ "ClippedCamera", "Camera", false },
		{ "ARVRCamera", "Camera", false },
		{ "InterpolatedCamera", "Camera", false },
		{ "Control", "CanvasItem", false },
		{ "Node2D", "CanvasItem", false },
		{ "ParallaxBackground", "CanvasLayer", false },
		{ "PhysicsBody", "CollisionObject", true },
		{ "Area", "CollisionObject", false },
		{ "PhysicsBody2D", "CollisionObject2D", true },
		{ "Area2D", "CollisionObject2D", false },
		{ "FileDialog", "ConfirmationDialog", false },
		{ "AspectRatioContainer", "Container", false },
		{ "TabContainer", "Container", false },
		{ "BoxContainer", "Container", true },
		{ "GridContainer", "Container", false },
		{ "CenterContainer", "Container", false },
		{ "ScrollContainer", "Container", false },
		{ "PanelContainer", "Container", false },
		{ "MarginContainer", "Container", false },
		{ "ViewportContainer", "Container", false },
		{ "SplitContainer", "Container", true },
		{ "GraphNode", "Container", false },
		{ "BaseButton", "Control", true },
		{ "Label", "Control", false },
		{ "Popup", "Control", false },
		{ "Panel", "Control", false },
		{ "Range", "Control", true },
		{ "TextureRect", "Control", false },
		{ "ColorRect", "Control", false },
		{ "NinePatchRect", "Control", false },
		{ "ReferenceRect", "Control", false },
		{ "Tabs", "Control", false },
		{ "Separator", "Control", true },
		{ "Container", "Control", false },
		{ "ItemList", "Control", false },
		{ "LineEdit", "Control", false },
		{ "VideoPlayer", "Control", false },
		{ "Tree", "Control", false },
		{ "TextEdit", "Control", false },
		{ "RichTextLabel", "Control", false },
		{ "GraphEdit", "Control", false },
		{ "BitmapFont", "Font", false },
		{ "DynamicFont", "Font", false },
		{ "MeshInstance", "GeometryInstance", false },
		{ "ImmediateGeometry", "GeometryInstance", false },
		{ "SpriteBase3D", "GeometryInstance", true },
		{ "Particles", "GeometryInstance", false },
		{ "CPUParticles", "GeometryInstance", false },
		{ "MultiMeshInstance", "GeometryInstance", false },
		{ "PinJoint", "Joint", false },
		{ "HingeJoint", "Joint", false },
		{ "SliderJoint", "Joint", false },
		{ "ConeTwistJoint", "Joint", false },
		{ "Generic6DOFJoint", "Joint", false },
		{ "PinJoint2D", "Joint2D", false },
		{ "GrooveJoint2D", "Joint2D", false },
		{ "DampedSpringJoint2D", "Joint2D", false },
		{ "DirectionalLight", "Light", false },
		{ "OmniLight", "Light", false },
		{ "SpotLight", "Light", false },
		{ "SceneTree", "MainLoop", false },
		{ "ShaderMaterial", "Material", false },
		{ "CanvasItemMaterial", "Material", false },
		{ "ParticlesMaterial", "Material", false },
		{ "SpatialMaterial", "Material", false },
		{ "ArrayMesh", "Mesh", false },
		{ "PrimitiveMesh", "Mesh", true },
		{ "SoftBody", "MeshInstance", false },
		{ "InstancePlaceholder", "Node", true },
		{ "Viewport", "Node", false },
		{ "HTTPRequest", "Node", false },
		{ "Timer", "Node", false },
		{ "CanvasLayer", "Node", false },
		{ "ResourcePreloader", "Node", false },
		{ "Spatial", "Node", false },
		{ "AnimationPlayer", "Node", false },
		{ "Tween", "Node", false },
		{ "AnimationTreePlayer", "Node", false },
		{ "AnimationTree", "Node", false },
		{ "SkeletonIK", "Node", false },
		{ "WorldEnvironment", "Node", false },
		{ "CanvasItem", "Node", true },
		{ "AudioStreamPlayer", "Node", false },
		{ "CanvasModulate", "Node2D", false },
		{ "CPUParticles2D", "Node2D", false },
		{ "Particles2D", "Node2D", false },
		{ "Sprite", "Node2D", false },
		{ "AnimatedSprite", "Node2D", false },
		{ "Position2D", "Node2D", false },
		{ "Line2D", "Node2D", false },
		{ "MeshInstance2D", "Node2D", false },
		{ "MultiMeshInstance2D", "Node2D", false },
		{ "CollisionObject2D", "Node2D", true },
		{ "CollisionShape2D", "Node2D", false },
		{ "CollisionPolygon2D", "Node2D", false },
		{ "RayCast2D", "Node2D", false },
		{ "VisibilityNotifier2D", "Node2D", false },
		{ "Polygon2D", "Node2D", false },
		{ "Skeleton2D", "Node2D", false },
		{ "Bone2D", "Node2D", false },
		{ "Light2D", "Node2D", false },
		{ "LightOccluder2D", "Node2D", false },
		{ "YSort", "Node2D", false },
		{ "BackBufferCopy", "Node2D", false },
		{ "Camera2D", "Node2D", false },
		{ "Joint2D", "Node2D", true },
		{ "TileMap", "Node2D", false },
		{ "ParallaxLayer", "Node2D", false },
		{ "TouchScreenButton", "Node2D", false },
		{ "RemoteTransform2D", "Node2D", false },
		{ "AudioStreamPlayer2D", "Node2D", false },
		{ "Path2D", "Node2D", false },
		{ "PathFollow2D", "Node2D", false },
		{ "Navigation2D", "Node2D", false },
		{ "NavigationPolygonInstance", "Node2D", false },
		{ "Node", "Object", false },
		{ "TreeItem", "Object", true },
		{ "StaticBody", "PhysicsBody", false },
		{ "RigidBody", "PhysicsBody", false },
		{ "KinematicBody", "PhysicsBody", false },
		{ "PhysicalBone", "PhysicsBody", false },
		{ "StaticBody2D", "PhysicsBody2D", false },
		{ "RigidBody2D", "PhysicsBody2D", false },
		{ "KinematicBody2D", "PhysicsBody2D", false },
		{ "PopupPanel", "Popup", false },
		{ "PopupMenu", "Popup", false },
		{ "PopupDialog", "Popup", false },
		{ "WindowDialog", "Popup", false },
		{ "CapsuleMesh", "PrimitiveMesh", false },
		{ "CubeMesh", "PrimitiveMesh", false },
		{ "CylinderMesh", "PrimitiveMesh", false },
		{ "PlaneMesh", "PrimitiveMesh", false },
		{ "PrismMesh", "PrimitiveMesh", false },
		{ "QuadMesh", "PrimitiveMesh", false },
		{ "SphereMesh", "PrimitiveMesh", false },
		{ "PointMesh", "PrimitiveMesh", false },
		{ "ScrollBar", "Range", true },
		{ "ProgressBar", "Range", false },
		{ "Slider", "Range", true },
		{ "TextureProgress", "Range", false },
		{ "SpinBox", "Range", false },
		{ "CharFXTransform", "Reference", false },
		{ "SkinReference", "Reference", true },
		{ "SpatialGizmo", "Reference", true },
		{ "KinematicCollision", "Reference", false },
		{ "KinematicCollision2D", "Reference", false },
		{ "SurfaceTool", "Reference", false },
		{ "MeshDataTool", "Reference", false },
		{ "SpatialVelocityTracker", "Reference", false },
		{ "SceneState", "Reference", true },
		{ "SceneTreeTimer", "Reference", true },
		{ "ButtonGroup", "Resource", false },
		{ "ShortCut", "Resource", false },
		{ "RichTextEffect", "Resource", false },
		{ "Skin", "Resource", false },
		{ "AnimationNode", "Resource", false },
		{ "AnimationNodeStateMachinePlayback", "Resource", false },
		{ "AnimationNodeStateMachineTransition", "Resource", false },
		{ "GIProbeData", "Resource", false },
		{ "BakedLightmapData", "Resource", false },
		{ "NavigationMesh", "Resource", false },
		{ "Curve3D", "Resource", false },
		{ "Shader", "Resource", false },
		{ "VisualShaderNode", "Resource", true },
		{ "SpriteFrames", "Resource", false },
		{ "OccluderPolygon2D", "Resource", false },
		{ "TileSet", "Resource", false },
		{ "Mesh", "Resource", true },
		{ "MultiMesh", "Resource", false },
		{ "Material", "Resource", true },
		{ "MeshLibrary", "Resource", false },
		{ "Shape", "Resource", true },
		{ "PhysicsMaterial", "Resource", false },
		{ "World", "Resource", false },
		{ "Environment", "Resource", false },
		{ "World2D", "Resource", false },
		{ "Texture", "Resource", true },
		{ "Sky", "Resource", true },
		{ "CubeMap", "Resource", false },
		{ "TextureLayered", "Resource", true },
		{ "Animation", "Resource", false },
		{ "Font", "Resource", true },
		{ "Curve", "Resource", false },
		{ "TextFile", "Resource", false },
		{ "DynamicFontData", "Resource", false },
		{ "StyleBox", "Resource", true },
		{ "Theme", "Resource", false },
		{ "PolygonPathFinder", "Resource", false },
		{ "BitMap", "Resource", false },
		{ "Gradient", "Resource", false },
		{ "VideoStream", "Resource", true },
		{ "Shape2D", "Resource", true },
		{ "Curve2D", "Resource", false },
		{ "NavigationPolygon", "Resource", false },
		{ "PackedScene", "Resource", false },
		{ "VehicleBody", "RigidBody", false },
		{ "HScrollBar", "ScrollBar", false },
		{ "VScrollBar", "ScrollBar", false },
		{ "HSeparator", "Separator", false },
		{ "VSeparator", "Separator", false },
		{ "VisualShader", "Shader", false },
		{ "RayShape", "Shape", false },
		{ "SphereShape", "Shape", false },
		{ "BoxShape", "Shape", false },
		{ "CapsuleShape", "Shape", false },
		{ "CylinderShape", "Shape", false },
		{ "HeightMapShape", "Shape", false },
		{ "PlaneShape", "Shape", false },
		{ "ConvexPolygonShape", "Shape", false },
		{ "ConcavePolygonShape", "Shape", false },
		{ "LineShape2D", "Shape2D", false },
		{ "SegmentShape2D", "Shape2D", false },
		{ "RayShape2D", "Shape2D", false },
		{ "CircleShape2D", "Shape2D", false },
		{ "RectangleShape2D", "Shape2D", false },
		{ "CapsuleShape2D", "Shape2D", false },
		{ "ConvexPolygonShape2D", "Shape2D", false },
		{ "ConcavePolygonShape2D", "Shape2D", false },
		{ "PanoramaSky", "Sky", false },
		{ "ProceduralSky", "Sky", false },
		{ "HSlider", "Slider", false },
		{ "VSlider", "Slider", false },
		{ "Skeleton", "Spatial", false },
		{ "VisualInstance", "Spatial", true },
		{ "Camera", "Spatial", false },
		{ "Listener", "Spatial", false },
		{ "ARVRController", "Spatial", false },
		{ "ARVRAnchor", "Spatial", false },
		{ "ARVROrigin", "Spatial", false },
		{ "Position3D", "Spatial", false },
		{ "NavigationMeshInstance", "Spatial", false },
		{ "Navigation", "Spatial", false },
		{ "CollisionObject", "Spatial", true },
		{ "SpringArm", "Spatial", false },
		{ "BoneAttachment", "Spatial", false },
		{ "VehicleWheel", "Spatial", false },
		{ "ProximityGroup", "Spatial", false },
		{ "CollisionShape", "Spatial", false },
		{ "CollisionPolygon", "Spatial", false },
		{ "RayCast", "Spatial", false },
		{ "Path", "Spatial", false },
		{ "PathFollow", "Spatial", false },
		{ "VisibilityNotifier", "Spatial", false },
		{ "RemoteTransform", "Spatial", false },
		{ "Joint", "Spatial", true },
		{ "AudioStreamPlayer3D", "Spatial", false },
		{ "HSplitContainer", "SplitContainer", false },
		{ "VSplitContainer", "SplitContainer", false },
		{ "Sprite3D", "SpriteBase3D", false },
		{ "AnimatedSprite3D", "SpriteBase3D", false },
		{ "StyleBoxEmpty", "StyleBox", false },
		{ "StyleBoxTexture", "StyleBox", false },
		{ "StyleBoxFlat", "StyleBox", false },
		{ "StyleBoxLine", "StyleBox", false },
		{ "ViewportTexture", "Texture", false },
		{ "StreamTexture", "Texture", false },
		{ "ImageTexture", "Texture", false },
		{ "AtlasTexture", "Texture", false },
		{ "MeshTexture", "Texture", false },
		{ "LargeTexture", "Texture", false },
		{ "CurveTexture", "Texture", false },
		{ "GradientTexture", "Texture", false },
		{ "ProxyTexture", "Texture", false },
		{ "AnimatedTexture", "Texture", false },
		{ "CameraTexture", "Texture", false },
		{ "ExternalTexture", "Texture", false },
		{ "Texture3D", "TextureLayered", false },
		{ "TextureArray", "TextureLayered", false },
		{ "VisibilityEnabler", "VisibilityNotifier", false },
		{ "VisibilityEnabler2D", "VisibilityNotifier2D", false },
		{ "GeometryInstance", "VisualInstance", true },
		{ "Light", "VisualInstance", true },
		{ "ReflectionProbe", "VisualInstance", false },
		{ "GIProbe", "VisualInstance", false },
		{ "BakedLightmap", "VisualInstance", false },
		{ "RootMotionView", "VisualInstance", false },
		{ "VisualShaderNodeCustom", "VisualShaderNode", false },
		{ "VisualShaderNodeInput", "VisualShaderNode", false },
		{ "VisualShaderNodeOutput", "VisualShaderNode", true },
		{ "VisualShaderNodeGroupBase", "VisualShaderNode", false },
		{ "VisualShaderNodeScalarConstant", "VisualShaderNode", false },
		{ "VisualShaderNodeBooleanConstant", "VisualShaderNode", false },
		{ "VisualShaderNodeColorConstant", "VisualShaderNode", false },
		{ "VisualShaderNodeVec3Constant", "VisualShaderNode", false },
		{ "VisualShaderNodeTransformConstant", "VisualShaderNode", false },
		{ "VisualShaderNodeScalarOp", "VisualShaderNode", false },
		{ "VisualShaderNodeVectorOp", "VisualShaderNode", false },
		{ "VisualShaderNodeColorOp", "VisualShaderNode", false },
		{ "VisualShaderNodeTransformMult", "VisualShaderNode", false },
		{ "VisualShaderNodeTransformVecMult", "VisualShaderNode", false },
		{ "VisualShaderNodeScalarFunc", "VisualShaderNode", false },
		{ "VisualShaderNodeVectorFunc", "VisualShaderNode", false },
		{ "VisualShaderNodeColorFunc", "VisualShaderNode", false },
		{ "VisualShaderNodeTransformFunc", "VisualShaderNode", false },
		{ "VisualShaderNodeDotProduct", "VisualShaderNode", false },
		{ "VisualShaderNodeVectorLen", "VisualShaderNode", false },
		{ "VisualShaderNodeDeterminant", "VisualShaderNode", false },
		{ "VisualShaderNodeScalarDerivativeFunc", "VisualShaderNode", false },
		{ "VisualShaderNodeVectorDerivativeFunc", "VisualShaderNode", false },
		{ "VisualShaderNodeScalarClamp", "VisualShaderNode", false },
		{ "VisualShaderNodeVectorClamp", "VisualShaderNode", false },
		{ "VisualShaderNodeFaceForward", "VisualShaderNode", false },
		{ "VisualShaderNodeOuterProduct", "VisualShaderNode", false },
		{ "VisualShaderNodeVectorScalarStep", "VisualShaderNode", false },
		{ "VisualShaderNodeScalarSmoothStep", "VisualShaderNode", false },
		{ "VisualShaderNodeVectorSmoothStep", "VisualShaderNode", false },
		{ "VisualShaderNodeVectorScalarSmoothStep", "VisualShaderNode", false },
		{ "VisualShaderNodeVectorDistance", "VisualShaderNode", false },
		{ "VisualShaderNodeVectorRefract", "VisualShaderNode", false },
		{ "VisualShaderNodeScalarInterp", "VisualShaderNode", false },
		{ "VisualShaderNodeVectorInterp", "VisualShaderNode", false },
		{ "VisualShaderNodeVectorScalarMix", "VisualShaderNode", false },
		{ "VisualShaderNodeVectorCompose", "VisualShaderNode", false },
		{ "VisualShaderNodeTransformCompose", "VisualShaderNode", false },
		{ "VisualShaderNodeVectorDecompose", "VisualShaderNode", false },
		{ "VisualShaderNodeTransformDecompose", "VisualShaderNode", false },
		{ "VisualShaderNodeTexture", "VisualShaderNode", false },
		{ "VisualShaderNodeCubeMap", "VisualShaderNode", false },
		{ "VisualShaderNodeUniform", "VisualShaderNode", true },
		{ "VisualShaderNodeUniformRef", "VisualShaderNode", false },
		{ "VisualShaderNodeIf", "VisualShaderNode", false },
		{ "VisualShaderNodeSwitch", "VisualShaderNode", false },
		{ "VisualShaderNodeFresnel", "VisualShaderNode", false },
		{ "VisualShaderNodeIs", "VisualShaderNode", false },
		{ "VisualShaderNodeCompare", "VisualShaderNode", false },
		{ "VisualShaderNodeGlobalExpression", "VisualShaderNodeExpression", false },
		{ "VisualShaderNodeExpression", "VisualShaderNodeGroupBase", false },
		{ "VisualShaderNodeScalarSwitch", "VisualShaderNodeSwitch", false },
		{ "VisualShaderNodeTextureUniformTriplanar", "VisualShaderNodeTextureUniform", false },
		{ "VisualShaderNodeCubeMapUniform", "VisualShaderNodeTextureUniform", false },
		{ "VisualShaderNodeScalarUniform", "VisualShaderNodeUniform", false },
		{ "VisualShaderNodeBooleanUniform", "VisualShaderNodeUniform", false },
		{ "VisualShaderNodeColorUniform", "VisualShaderNodeUniform", false },
		{ "VisualShaderNodeVec3Uniform", "VisualShaderNodeUniform", false },
		{ "VisualShaderNodeTransformUniform", "VisualShaderNodeUniform", false },
		{ "VisualShaderNodeTextureUniform", "VisualShaderNodeUniform", false },
		{ "AcceptDialog", "WindowDialog", false }
};

// In a child process, which holds only what the registration made: other tests register
// classes of their own, some of the virtual ones among them, with creators.
void check_the_class_table() {
	// The count guards the table itself: a row lost in an edit fails the test even if all the
	// remaining rows match. Adding or removing a class means changing this number too. Mismatches
	// are noted in ok instead of ending the loop, so one run prints the name of each class that
	// differs.
	bool ok = sizeof(scene_classes) / sizeof(scene_classes[0]) == 367;
	for (const ClassRow &row : scene_classes) {
		const ClassDB::ClassRecord *record = ClassDB::get_class_record(row.name);
		// Shown only by the editor: registered, never made by name.
		const bool creatable = !row.is_virtual && std::string(row.name) != "RootMotionView";
		// The record is tested first, so a missing class fails without being read through. The
		// creator check works both ways: Control must have a creation function and CanvasItem must
		// not. RootMotionView is the odd case, with a creation function present while
		// can_instance() still has to answer false.
		const bool right = record && text(ClassDB::get_parent_class(row.name)) == row.parent && record->is_exposed &&
				record->class_tag != nullptr && (record->creation_func == nullptr) == row.is_virtual &&
				ClassDB::can_instance(row.name) == creatable;
		if (!right) {
			fprintf(stderr, "%s\n", row.name);
			ok = false;
		}
	}
	// The parent searches the child's stderr for this verdict and compares the exit code. _exit()
	// runs no exit handlers or static destructors and does not flush stdio, so the flush comes
	// first by hand and the engine is not torn down in the child.
	fprintf(stderr, "%s\n", ok ? "table holds" : "table differs");
	fflush(stderr);
	_exit(ok ? 0 : 1);
}

// Googletest runs suites whose names end in DeathTest before the others. That ending matters here:
// a child forked from this process starts with the parent's registry, which by then has not been
// touched by the tests that register classes of their own. The call given to EXPECT_EXIT runs in
// the child, not in the parent.
TEST(SceneClassRegistrationDeathTest, EveryClassStandsUnderItsParent) {
	EXPECT_EXIT(check_the_class_table(), ::testing::ExitedWithCode(0), "table holds");
}

TEST(SceneClassRegistration, ExtensionsMapToTheClassThatDeclaresThem) {
	// The owner is the class that claims the extension, which can be a base of what a file really
	// holds: "shape" belongs to Shape and "stylebox" to StyleBox, though both are virtual. The
	// first claim wins, so the attempt made for SphereShape after the loop leaves nothing to undo.
	const struct {
		const char *extension, *owner;
	} cases[] = {
		{ "res", "Resource" },
		{ "stylebox", "StyleBox" },
		{ "shape", "Shape" },
		{ "material", "Material" },
		{ "scn", "PackedScene" },
		{ "sample", "AudioStreamSample" },
		{ "theme", "Theme" },
		{ "font", "BitmapFont" },
		{ "anim", "Animation" },
		{ "cubemap", "CubeMap" },
		{ "curvetex", "CurveTexture" },
		{ "largetex", "LargeTexture" },
		{ "meshtex", "MeshTexture" },
		{ "atlastex", "AtlasTexture" },
		{ "tex", "ImageTexture" },
		{ "world", "World" },
		{ "phymat", "PhysicsMaterial" },
		{ "meshlib", "MeshLibrary" },
		{ "multimesh", "MultiMesh" },
		{ "mesh", "ArrayMesh" },
		{ "lmbake", "BakedLightmapData" },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.extension);
		EXPECT_EQ(text(ClassDB::get_resource_extension_class(c.extension)), c.owner);
	}
	// A later claim on a mapped extension changes nothing.
	ClassDB::register_resource_extension("shape", "SphereShape");
	EXPECT_EQ(text(ClassDB::get_resource_extension_class("shape")), "Shape");
}

TEST(SceneClassRegistration, AVirtualRegistrationKeepsAnEarlierCreator) {
	// Shader already has a creator from the scene registration. If registering it again as virtual
	// wiped that creator, Shader could no longer be made by name in this process. Making one and
	// asking for its class shows that the creator kept is still the right one, and as nothing has
	// changed, there is nothing to restore.
	ClassDB::register_virtual_class<Shader>();
	EXPECT_TRUE(ClassDB::can_instance("Shader"));
	Object *shader = ClassDB::instance("Shader");
	ASSERT_NE(shader, nullptr);
	EXPECT_EQ(text(shader->get_class()), "Shader");
	free_made(shader);
}

TEST(SceneClassRegistration, TabsMadeByNameAlignTheirTabsInTheCentre) {
	Object *tabs = ClassDB::instance("Tabs");
	ASSERT_NE(tabs, nullptr);
	// call() goes through the method bound under this name, and the Variant it returns is
	// converted to int. The value 1 means centred. Nothing has set the alignment since the object
	// was made, so this is the default that an object made by name comes with.
	EXPECT_EQ(int(tabs->call("get_tab_align")), 1);
	free_made(tabs);
}

// A class whose registration takes long enough for other threads to arrive meanwhile.
class EntryRaceResource : public Reference {
	ZARVO_CLASS(EntryRaceResource, Reference);

public:
	// Counts the runs of register_methods(). It is static because that function has no object to
	// work on, and atomic because several threads would raise it at once if the class entry let
	// more than one of them in.
	static std::atomic<int> registrations;
	int get_answer() const { return 42; }

protected:
	static void register_methods() {
		// The count goes up before the sleep, so a second thread that got in during those 20 ms
		// would leave it at 2 or more. The method is bound only after the sleep, which keeps the
		// class half entered for the whole wait.
		registrations++;
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
		ClassDB::bind_method("get_answer", &EntryRaceResource::get_answer);
	}
};

std::atomic<int> EntryRaceResource::registrations{ 0 };

// Eight threads make their first object of a class at once, p_make giving each object.
template <class F>
bool make_on_eight_threads(F p_make) {
	// This start value must equal the number of threads in the loop below. With more counted than
	// started, the count would never reach zero and the threads would spin for ever.
	std::atomic<int> waiting{ 8 };
	std::atomic<int> made{ 0 };
	std::vector<std::thread> threads;
	for (int i = 0; i < 8; i++) {
		// The counters and p_make live in this function's frame and are captured by reference,
		// which holds because the threads are all joined before it returns. p_make itself runs on
		// eight threads at once, so it may not change unguarded shared state; both callers pass
		// lambdas without captures.
		threads.emplace_back([&]() {
			waiting--;
			// Each thread first takes one off the count and then spins until nobody is missing.
			// The eighth arrival turns 1 into 0 and releases them together. Without this gate the
			// first thread could finish entering the class before the last one had even started,
			// and there would be no race to test.
			while (waiting.load() > 0) {
			}
			Object *o = p_make();
			if (o) {
				made++;
				free_made(o);
			}
		});
	}
	for (std::thread &t : threads) {
		t.join();
	}
	// A null object is not counted, so any number below 8 means that at least one thread came away
	// without an object. Reading the count after the joins makes the result final.
	return made.load() == 8;
}

// In a child process: the classes entered here stay in the registry.
void enter_on_eight_threads() {
	// One capture spans both rounds and is read near the end, so an entry that was tried twice and
	// merely reported fails the check even when the objects came out right. The && chain skips the
	// later steps once something has failed.
	ReportCapture capture;
	bool ok = make_on_eight_threads([]() -> Object * {
		return ClassDB::creator<EntryRaceResource>();
	});
	// The joins inside make_on_eight_threads() have finished by now, so no thread can still raise
	// the count. Exactly 1 is required: 0 would mean that the objects were made without the class
	// ever being entered.
	ok = ok && EntryRaceResource::registrations.load() == 1;
	ok = ok && ClassDB::has_method("EntryRaceResource", "get_answer", true);
	// The first editor filters come from eight threads too.
	ok = ok && !ClassDB::class_exists("GraphEditFilter");
	// The check just above requires the class to be absent before this round, because the threads
	// would have nothing to race for if it were already there. This second round repeats the test
	// with a real scene class, which its first object enters and not register_scene_types().
	ok = ok && make_on_eight_threads([]() -> Object * {
		return ClassDB::creator<GraphEditFilter>();
	});
	ok = ok && ClassDB::class_exists("GraphEditFilter");
	ok = ok && text(ClassDB::get_parent_class("GraphEditFilter")) == "Control";
	ok = ok && capture.count() == 0;
	fprintf(stderr, "%s\n", ok ? "entered once" : "entered again");
	fflush(stderr);
	_exit(ok ? 0 : 1);
}

TEST(SceneClassRegistrationDeathTest, FirstObjectsOnEightThreadsEnterTheClassOnce) {
	EXPECT_EXIT(enter_on_eight_threads(), ::testing::ExitedWithCode(0), "entered once");
}

// The minimap is no class of its own to scripts: it enters the registry with its editor.
void minimap_enters_with_its_editor() {
	// This has to be asked before the editor is made, since making it changes the answer. It also
	// needs a process in which no GraphEdit has been made so far, which is why the check runs in a
	// child process and in a DeathTest suite.
	bool ok = !ClassDB::class_exists("GraphEditMinimap");
	Object *editor = ClassDB::instance("GraphEdit");
	ok = ok && editor && ClassDB::class_exists("GraphEditMinimap");
	const ClassDB::ClassRecord *record = ClassDB::get_class_record("GraphEditMinimap");
	// Being in the registry does not open the class to callers: the record exists, but it is not
	// exposed and the class cannot be made by name. The rows of scene_classes differ in this, as
	// each of those must be exposed.
	ok = ok && record && !record->is_exposed && !ClassDB::can_instance("GraphEditMinimap");
	free_made(editor);
	fprintf(stderr, "%s\n", ok ? "entered late" : "entered early");
	fflush(stderr);
	_exit(ok ? 0 : 1);
}

TEST(SceneClassRegistrationDeathTest, TheMinimapEntersWithTheFirstGraphEditor) {
	EXPECT_EXIT(minimap_enters_with_its_editor(), ::testing::ExitedWithCode(0), "entered late");
}

// ---- The registration hub ----

TEST(SceneTypeRegistration, FormatsStandInTheirOrder) {
	// Positions are counted from both ends because loaders registered elsewhere may stand in
	// between. With exactly six loaders, the front indexes 0 to 2 and the back indexes 3 to 5
	// cover each one once. With fewer, the two groups would overlap or run below zero, so the
	// ASSERTs stop the test first.
	const int loaders = ResourceLoader::get_loader_count();
	const int savers = ResourceSaver::get_saver_count();
	ASSERT_GE(loaders, 6);
	ASSERT_GE(savers, 2);
	// Hands out the base pointer for the dynamic_casts below, which tell the concrete type.
	// Another loader in that place, or an empty one, gives null and fails the check.
	auto loader = [](int p_index) { return ResourceLoader::get_loader(p_index).ptr(); };
	EXPECT_NE(dynamic_cast<ResourceFormatLoaderBMFont *>(loader(0)), nullptr);
	EXPECT_NE(dynamic_cast<ResourceFormatLoaderShader *>(loader(1)), nullptr);
	EXPECT_NE(dynamic_cast<ResourceFormatLoaderText *>(loader(2)), nullptr);
	EXPECT_NE(dynamic_cast<ResourceFormatLoaderDynamicFont *>(loader(loaders - 3)), nullptr);
	EXPECT_NE(dynamic_cast<ResourceFormatLoaderStreamTexture *>(loader(loaders - 2)), nullptr);
	EXPECT_NE(dynamic_cast<ResourceFormatLoaderTextureLayered *>(loader(loaders - 1)), nullptr);
	EXPECT_NE(dynamic_cast<ResourceFormatSaverShader *>(ResourceSaver::get_saver(0).ptr()), nullptr);
	EXPECT_NE(dynamic_cast<ResourceFormatSaverText *>(ResourceSaver::get_saver(1).ptr()), nullptr);
}

TEST(SceneTypeRegistration, EditorOnlyAndRenamedClasses) {
	EXPECT_TRUE(ClassDB::class_exists("RootMotionView"));
	{
		ReportCapture capture;
		// The class is known, as the line before the block shows, and is still refused: the caller
		// gets null and exactly one report is made. This is the same case that
		// check_the_class_table() leaves out of the creatable classes.
		EXPECT_EQ(ClassDB::instance("RootMotionView"), nullptr);
		EXPECT_EQ(capture.count(), size_t(1));
	}
	// Old names answer for the classes that replaced them.
	const struct {
		// The third pair is special, because Mesh is also a registered class of its own, a virtual
		// one, and yet answers for ArrayMesh here.
		const char *old_name, *current;
	} renamed[] = { { "ImageSkyBox", "PanoramaSky" }, { "FixedSpatialMaterial", "SpatialMaterial" }, { "Mesh", "ArrayMesh" } };
	for (const auto &r : renamed) {
		SCOPED_TRACE(r.old_name);
		EXPECT_TRUE(ClassDB::is_class_enabled(r.old_name));
		// Switching off the current class must switch off the old name with it, which shows that
		// the question is passed on and not answered from the old name itself. The class is
		// switched on again at the end of each round, or later tests would find it disabled.
		ClassDB::set_class_enabled(r.current, false);
		EXPECT_FALSE(ClassDB::is_class_enabled(r.old_name));
		ClassDB::set_class_enabled(r.current, true);
	}
}

TEST(SceneTypeRegistration, AStartWithoutProjectFileDefinesTheDefaults) {
	unregister_scene_types();
	// The settings object has to exist before register_scene_types() runs, because that call
	// defines the defaults in it. Nothing is set on it beforehand, so the values read below are
	// those the registration gave and not a project's.
	ProjectSettings *settings = new_object<ProjectSettings>();
	register_scene_types();

	EXPECT_EQ(settings->get_setting("gui/common/swap_ok_cancel"), Variant(false));
	EXPECT_EQ(settings->get_setting("gui/theme/use_hidpi"), Variant(false));
	EXPECT_EQ(settings->get_setting("gui/theme/custom"), Variant(""));
	EXPECT_EQ(settings->get_setting("gui/theme/custom_font"), Variant(""));
	// Layer 1 of the four groups, then layer 2, and so on.
	const char *const groups[] = { "2d_render", "2d_physics", "3d_render", "3d_physics" };
	// Starting at -1 lets the first setting have order 0. The order must then rise over all 80
	// names: layer_1 of 2d_render, 2d_physics, 3d_render and 3d_physics, then layer_2 of
	// 2d_render, and so on. Gaps are allowed, since each order only has to be greater than the one
	// before.
	int last_order = -1;
	for (int i = 1; i <= 20; i++) {
		for (const char *group : groups) {
			const String name = String("layer_names/") + group + "/layer_" + String::from_int64(i);
			SCOPED_TRACE(text(name));
			ASSERT_TRUE(settings->has_setting(name));
			EXPECT_EQ(settings->get_setting(name), Variant(""));
			EXPECT_GT(settings->get_order(name), last_order);
			last_order = settings->get_order(name);
		}
	}
	// The theme settings ask for a restart and the two paths for files.
	List<PropertyInfo> props;
	settings->get_property_list(&props);
	int found = 0;
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		const PropertyInfo &p = E->get();
		const std::string name = text(p.name);
		if (name == "gui/theme/use_hidpi") {
			EXPECT_EQ(p.hint, PROPERTY_HINT_NONE);
		} else if (name == "gui/theme/custom") {
			EXPECT_EQ(p.hint, PROPERTY_HINT_FILE);
			EXPECT_EQ(text(p.hint_string), "*.tres,*.res,*.theme");
		} else if (name == "gui/theme/custom_font") {
			EXPECT_EQ(p.hint, PROPERTY_HINT_FILE);
			EXPECT_EQ(text(p.hint_string), "*.tres,*.res,*.font");
		} else {
			// Settings other than the three named ones leave the round here, so the usage check
			// and the count below apply to those three alone.
			continue;
		}
		// The settings list the usage their descriptions hold: the default's and restart.
		EXPECT_EQ(p.usage, uint32_t(PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_RESTART_IF_CHANGED)) << name;
		found++;
	}
	// Without this count, a setting missing from the property list would pass unnoticed, as the
	// loop would simply find nothing to compare.
	EXPECT_EQ(found, 3);

	// The scene types go before the settings object they were registered with, and only then is it
	// freed. The last registration runs without this test's settings, so none of them carries over
	// into later tests.
	unregister_scene_types();
	free_object(settings);
	ClassDB::cleanup_defaults();
	register_scene_types();
}

TEST(SceneTypeRegistration, AnImageNamedAsTheCustomFontLeavesTheBuiltInFont) {
	TempDir dir;
	// The fixture is read in binary mode so that no byte of the image is changed on the way. A
	// file that could not be opened would leave the stream empty, which the ASSERT catches before
	// a wrong input can make the test pass for the wrong reason.
	std::ifstream png(ZARVO_SOURCE_DIR "/tests/scene/fixtures/not_a_font.png", std::ios::binary);
	std::stringstream bytes;
	bytes << png.rdbuf();
	ASSERT_FALSE(bytes.str().empty());
	dir.write("not_a_font.png", bytes.str());

	unregister_scene_types();
	ProjectSettings *settings = new_object<ProjectSettings>();
	settings->set_resource_path(dir.path().c_str());
	settings->set_setting("gui/theme/custom_font", "res://not_a_font.png");
	settings->set_setting("gui/theme/custom", "res://missing.tres");
	{
		ReportCapture capture;
		register_scene_types();
		// Two kinds of failure meet in one start: the font file exists but holds an image, and the
		// theme file does not exist. Both reports are required, so the failure of one must not
		// keep the registration from trying the other.
		EXPECT_TRUE(reported(capture, "register_scene_types", "Error loading custom font 'res://not_a_font.png'"));
		EXPECT_TRUE(reported(capture, "register_scene_types", "Error loading custom theme 'res://missing.tres'"));
	}
	const Ref<Theme> theme = Theme::get_default_theme();
	ASSERT_TRUE(theme.is_valid());
	const Ref<Font> font = theme->get_font("font", "Button");
	ASSERT_TRUE(font.is_valid());
	// The built-in font is 14 high, so this shows which font a Button gets after the custom one
	// was turned down.
	EXPECT_EQ(font->get_height(), 14.0f);
	// A custom theme that failed to load leaves no project theme at all, while the default theme
	// checked above is still there.
	EXPECT_TRUE(Theme::get_project_theme().is_null());

	unregister_scene_types();
	free_object(settings);
	ClassDB::cleanup_defaults();
	register_scene_types();
}

// A resource that counts the objects made of it.
class MadeCounter : public Resource {
	ZARVO_CLASS(MadeCounter, Resource);

public:
	// Raised in the constructor, so it counts objects however they come about, including one that
	// a loader might make and drop again before anybody sees it.
	static int made;
	MadeCounter() { made++; }
};

int MadeCounter::made = 0;

// In a child process: the counting class stays in the registry.
void refuse_other_types_unopened() {
	// The type has to be registered before the file is loaded. With an unknown type no object
	// could be made anyway, and a count of zero would prove nothing.
	ClassDB::register_class<MadeCounter>();
	TempDir dir;
	// A complete text resource whose header names the type. The file is well formed, so what is
	// left to object to is that its type is neither a theme nor a font. Both settings below point
	// to this one file.
	dir.write("counter.tres", "[zv_resource type=\"MadeCounter\" format=2]\n\n[resource]\n");
	unregister_scene_types();
	ProjectSettings *settings = new_object<ProjectSettings>();
	settings->set_resource_path(dir.path().c_str());
	settings->set_setting("gui/theme/custom", "res://counter.tres");
	settings->set_setting("gui/theme/custom_font", "res://counter.tres");
	// Declared outside the block so that the result outlives the capture, whose reports can be
	// read only while it exists.
	bool ok;
	{
		ReportCapture capture;
		register_scene_types();
		ok = reported(capture, "register_scene_types", "Error loading custom theme 'res://counter.tres'");
		ok = ok && reported(capture, "register_scene_types", "Error loading custom font 'res://counter.tres'");
	}
	// The two reports would also appear if the object were made first and thrown away afterwards;
	// the zero count rules that out. It also shows that registering the class made no trial
	// object. A valid default theme shows that the start went on after both refusals.
	ok = ok && MadeCounter::made == 0 && Theme::get_default_theme().is_valid();
	fprintf(stderr, "%s\n", ok ? "refused unopened" : "opened");
	fflush(stderr);
	_exit(ok ? 0 : 1);
}

TEST(SceneTypeRegistrationDeathTest, ACustomThemeOrFontOfAnotherTypeIsNeverInstanced) {
	EXPECT_EXIT(refuse_other_types_unopened(), ::testing::ExitedWithCode(0), "refused unopened");
}

TEST(SceneTypeRegistration, APendingMaterialAtTeardownIsReported) {
	// A new SpatialMaterial joins a list of pending ones, and nothing in this test works that list
	// off before the teardown. Holding the Ref across the call keeps the material in the list
	// while the list itself is destroyed.
	Ref<SpatialMaterial> material;
	material.create_new();
	{
		ReportCapture capture;
		unregister_scene_types();
		// The report comes from the list's destructor, which runs during unregister_scene_types()
		// and finds an element still linked. The capture therefore has to be open before that call
		// is made.
		EXPECT_TRUE(reported(capture, "~List", "Condition \"_first != nullptr\" is true."));
	}
	// The material outlives its list and leaves it cleanly.
	material.unref();
	ClassDB::cleanup_defaults();
	register_scene_types();
}

} // namespace
