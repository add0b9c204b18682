#ifndef ZARVO_ANIMATED_SPRITE_H
#define ZARVO_ANIMATED_SPRITE_H

// Frame-by-frame sprites: SpriteFrames holds named animations (textures, a speed in
// frames per second and a loop flag each); AnimatedSprite plays one of them on the idle
// step and draws its current frame.

#include "core/map.h"
#include "core/resource.h"
#include "scene/2d/node_2d.h"
#include "scene/resources/texture.h"

class SpriteFrames : public Resource {
	ZARVO_CLASS(SpriteFrames, Resource);

	struct AnimationEntry {
		float speed = 5.0f;
		bool loop = true;
		Vector<Ref<Texture>> frames;
		StringName normal_animation;
	};

	Map<StringName, AnimationEntry> animations;

	static StringName normal_name(const StringName &p_anim);

protected:
	static void register_methods();

public:
	// The "animation" and "frame" hints of a sprite node (2D or 3D) showing p_animation of
	// p_frames; nothing without frames.
	static void validate_sprite_property(const Ref<SpriteFrames> &p_frames, const StringName &p_animation,
			PropertyInfo &p_property);

	void add_animation(const StringName &p_anim);
	bool has_animation(const StringName &p_anim) const;
	void remove_animation(const StringName &p_anim);
	void rename_animation(const StringName &p_prev, const StringName &p_next);
	PoolStringArray get_animation_names() const;
	// Refuses speeds that are negative or not finite: the sprite could not step by them.
	void set_animation_speed(const StringName &p_anim, double p_fps);
	double get_animation_speed(const StringName &p_anim) const;
	void set_animation_loop(const StringName &p_anim, bool p_loop);
	bool get_animation_loop(const StringName &p_anim) const;

	void add_frame(const StringName &p_anim, const Ref<Texture> &p_frame, int p_at_pos = -1);
	int get_frame_count(const StringName &p_anim) const;
	Ref<Texture> get_frame(const StringName &p_anim, int p_idx) const;
	void set_frame(const StringName &p_anim, int p_idx, const Ref<Texture> &p_frame);
	void remove_frame(const StringName &p_anim, int p_idx);
	void clear(const StringName &p_anim);
	void clear_all();
	// The normal map paired with frame p_idx: that frame of the companion animation.
	Ref<Texture> get_normal_frame(const StringName &p_anim, int p_idx) const;

	void _set_frames(const Array &p_frames);
	Array _get_frames() const { return Array(); }
	void _set_animations(const Array &p_animations);
	Array _get_animations() const;

	SpriteFrames();
	~SpriteFrames() override;
};

class AnimatedSprite : public Node2D {
	ZARVO_CLASS(AnimatedSprite, Node2D);

	Ref<SpriteFrames> frames;
	bool playing = false;
	bool backwards = false;
	StringName animation = "default";
	int frame = 0;
	float speed_scale = 1.0f;
	bool centered = true;
	Vector2 offset;
	bool end_reached = false;
	float frame_time_left = 0.0f;
	bool flip_h = false;
	bool flip_v = false;

	float frame_duration() const;
	void reset_frame_timer();
	void draw_frame();

protected:
	static void register_methods();
	void _notification(int p_what);
	void validate_property(PropertyInfo &p_property) const override;

public:
	void set_sprite_frames(const Ref<SpriteFrames> &p_frames);
	Ref<SpriteFrames> get_sprite_frames() const { return frames; }
	void set_animation(const StringName &p_animation);
	StringName get_animation() const { return animation; }
	void _set_playing(bool p_playing);
	bool _is_playing() const { return playing; }
	void play(const StringName &p_animation = StringName(), bool p_backwards = false);
	void stop();
	bool is_playing() const { return playing; }
	bool is_playing_backwards() const { return backwards; }
	void set_centered(bool p_center);
	bool is_centered() const { return centered; }
	void set_offset(const Vector2 &p_offset);
	Vector2 get_offset() const { return offset; }
	void set_flip_h(bool p_flip);
	bool is_flipped_h() const { return flip_h; }
	void set_flip_v(bool p_flip);
	bool is_flipped_v() const { return flip_v; }
	void set_frame(int p_frame);
	int get_frame() const { return frame; }
	void set_speed_scale(float p_speed_scale);
	float get_speed_scale() const { return speed_scale; }
	void _res_changed();

	// The idle step's work for p_delta seconds: frames advance while time is left.
	void advance(float p_delta);
	float get_frame_time_left() const { return frame_time_left; }
	Rect2 get_local_rect() const override;
	String get_configuration_warning() const override;
};

#endif // ZARVO_ANIMATED_SPRITE_H
