#ifndef ZARVO_TRANSLATION_LOCALES_H
#define ZARVO_TRANSLATION_LOCALES_H

// The constant locale tables behind TranslationServer's code checks and display names.

struct LocaleEntry {
	const char *code; // ASCII
	const char *name; // UTF-8
};

struct LocaleRename {
	const char *from;
	const char *to;
};

extern const LocaleEntry locale_table[];
extern const int locale_table_size;
extern const LocaleRename locale_renames[];
extern const int locale_renames_size;

#endif // ZARVO_TRANSLATION_LOCALES_H
