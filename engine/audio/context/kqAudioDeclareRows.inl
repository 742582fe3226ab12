// Reads the rows file named by KQ_AUDIO_ROWS as declarations, each after KQ_AUDIO_STORAGE
// (static inside the context, nothing inside a sound), then forgets the row shapes.
#define KQ_AUDIO_CALL KQ_AUDIO_DECL_CALL
#define KQ_AUDIO_GET KQ_AUDIO_DECL_GET
#define KQ_AUDIO_BOOL KQ_AUDIO_DECL_BOOL
#define KQ_AUDIO_BIT KQ_AUDIO_DECL_BIT
#define KQ_AUDIO_RESULT KQ_AUDIO_DECL_RESULT
#include KQ_AUDIO_ROWS
#undef KQ_AUDIO_ROWS
#undef KQ_AUDIO_STORAGE
#undef KQ_AUDIO_CALL
#undef KQ_AUDIO_GET
#undef KQ_AUDIO_BOOL
#undef KQ_AUDIO_BIT
#undef KQ_AUDIO_RESULT
