#ifndef ZARVO_TEXTURE_H
#define ZARVO_TEXTURE_H

// Textures as scenes and scripts see them: a size, flags and a server texture. The image
// texture keeps its image in the visual server, which the headless back end holds on to
// for read-back.

#include "core/image.h"
#include "core/math/vector2.h"
#include "core/resource.h"

class Texture : public Resource {
	ZARVO_CLASS(Texture, Resource);

protected:
	static void register_methods();

public:
	enum Flags {
		FLAG_MIPMAPS = 1,
		FLAG_REPEAT = 2,
		FLAG_FILTER = 4,
		FLAGS_DEFAULT = FLAG_MIPMAPS | FLAG_REPEAT | FLAG_FILTER,
	};

	virtual int get_width() const = 0;
	virtual int get_height() const = 0;
	virtual Size2 get_size() const;
	virtual RID get_rid() const override = 0;

	virtual void set_flags(uint32_t p_flags) = 0;
	virtual uint32_t get_flags() const = 0;

	virtual Ref<Image> get_data() const { return Ref<Image>(); }

	Texture() = default;
};

class ImageTexture : public Texture {
	ZARVO_CLASS(ImageTexture, Texture);

	RID texture;
	Image::Format format = Image::FORMAT_L8;
	uint32_t flags = FLAGS_DEFAULT;
	int w = 0;
	int h = 0;

protected:
	static void register_methods();

public:
	// Takes the image's size and format and hands its pixels to the visual server.
	void create_from_image(const Ref<Image> &p_image, uint32_t p_flags = FLAGS_DEFAULT);
	Image::Format get_format() const { return format; }

	int get_width() const override { return w; }
	int get_height() const override { return h; }
	RID get_rid() const override { return texture; }

	void set_flags(uint32_t p_flags) override;
	uint32_t get_flags() const override { return flags; }

	// The image the server holds, null before the texture was made.
	Ref<Image> get_data() const override;

	ImageTexture();
	~ImageTexture() override;
};

#endif // ZARVO_TEXTURE_H
