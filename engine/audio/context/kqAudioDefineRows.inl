// Reads the rows file named by KQ_AUDIO_ROWS as definitions of KQ_AUDIO_OWNER's members (the
// out-value of a getter is the local v), then forgets the row shapes.
#define KQ_V (&v)
#define KQ_AUDIO_CALL KQ_AUDIO_DEF_CALL
#define KQ_AUDIO_GET KQ_AUDIO_DEF_GET
#define KQ_AUDIO_BOOL KQ_AUDIO_DEF_BOOL
#define KQ_AUDIO_BIT KQ_AUDIO_DEF_BIT
#define KQ_AUDIO_RESULT KQ_AUDIO_DEF_RESULT
#include KQ_AUDIO_ROWS
#undef KQ_AUDIO_ROWS
#undef KQ_AUDIO_OWNER
#undef KQ_V
#undef KQ_AUDIO_CALL
#undef KQ_AUDIO_GET
#undef KQ_AUDIO_BOOL
#undef KQ_AUDIO_BIT
#undef KQ_AUDIO_RESULT
