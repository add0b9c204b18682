#ifndef ZARVO_RICH_TEXT_LABEL_NAMES_H
#define ZARVO_RICH_TEXT_LABEL_NAMES_H

// The theme item names of the rich text label, shared by its building, layout and drawing,
// and the method its effect scripts answer, called for every character they cover.

#include "core/string_name.h"
#include "scene/gui/rich_text_label.h"

struct RichTextLabel::ThemeNames {
	StringName normal = "normal";
	StringName focus = "focus";
	StringName normal_font = "normal_font";
	StringName bold_font = "bold_font";
	StringName bold_italics_font = "bold_italics_font";
	StringName italics_font = "italics_font";
	StringName mono_font = "mono_font";
	StringName default_color = "default_color";
	StringName font_color_selected = "font_color_selected";
	StringName selection_color = "selection_color";
	StringName font_color_shadow = "font_color_shadow";
	StringName shadow_offset_x = "shadow_offset_x";
	StringName shadow_offset_y = "shadow_offset_y";
	StringName shadow_as_outline = "shadow_as_outline";
	StringName table_hseparation = "table_hseparation";
	StringName table_vseparation = "table_vseparation";
	StringName process_custom_fx = "_process_custom_fx";
};

#endif // ZARVO_RICH_TEXT_LABEL_NAMES_H
