/*
 * Compiles a pattern into a flat byte program and searches text with it by backtracking. regcomp
 * runs the recursive descent in Compiler twice: a sizing pass that counts bytes, then an emit pass
 * that must fill exactly that count; afterwards it derives shortcuts for the search. regexec
 * applies those shortcuts and lets one Matcher try start positions in turn under a shared step
 * budget. Group positions are written into the program itself, so one program must not serve two
 * searches at the same time. Errors from both halves go through regreport to the installed
 * handler.
 */
#include "engine/core/text/kqRegexEngine.h"

#include <atomic>
#include <cstring>

#include "engine/core/memory/kqAllocation.h"
#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Core {

namespace {
// Node codes.
enum : unsigned char
{
    // A node is one code byte, a two-byte link to the following node, then an operand for the
    // codes that have one: a zero-terminated string for EXACTLY, ANYOF and ANYBUT, further nodes
    // for BRANCH, STAR and PLUS.
    END = 0,
    BOL = 1,
    EOL = 2,
    ANY = 3,
    ANYOF = 4,
    ANYBUT = 5,
    BRANCH = 6,
    BACK = 7,
    EXACTLY = 8,
    NOTHING = 9,
    STAR = 10,
    PLUS = 11,
    // Nine groups give the codes 21 to 29 and 31 to 39; the gap of ten keeps the two ranges apart.
    OPEN = 20,  // OPEN + n, n = 1..9
    CLOSE = 30, // CLOSE + n
};

// Flags passed upwards while parsing.
enum : int
{
    WORST = 0,
    HASWIDTH = 1, // never matches the empty string
    // Lets piece use the compact STAR or PLUS node instead of a loop built from branches.
    SIMPLE = 2,   // one character wide, simple operand
    SPSTART = 4,  // begins with a repetition
};

// Links have 15 bits, so a program below this size cannot contain a distance that does not fit.
constexpr size_t kMaxProgram = 0x7FFF;
const char kMeta[] = "^$.[()|?+*\\";

bool isRepeat(char c)
{
    return c == '*' || c == '+' || c == '?';
}

unsigned char opOf(const char* p)
{
    return static_cast<unsigned char>(*p);
}

const char* operandOf(const char* p)
{
    return p + 3;
}

char* operandOf(char* p)
{
    return p + 3;
}

// Links are relative distances, high byte first. Distance 0 marks the end of a chain and gives
// null; BACK alone counts its distance backwards.
const char* nextOf(const char* p)
{
    int offset = ((static_cast<unsigned char>(p[1]) & 0x7F) << 8) | static_cast<unsigned char>(p[2]);
    if (offset == 0)
        return nullptr;
    return opOf(p) == BACK ? p - offset : p + offset;
}

void defaultHandler(const char* message)
{
    kqReportHandler::reportError("regexp(3): %s", message);
}

std::atomic<kqRegexErrorHandler> gHandler{&defaultHandler};

// ---- compiler

struct Compiler
{
    const char* parse = nullptr;
    // Number for the next '('; 0 stands for the whole match, so counting starts at 1.
    int groups = 1;
    bool sizing = true;
    size_t size = 0; // bytes counted by the sizing pass
    char* code = nullptr;
    char* codeEnd = nullptr;
    // Returned by node in place of a real address while sizing or once room has failed. It is not
    // null, so a null result keeps its one meaning: an error that has been reported.
    char dummy[4] = {};

    bool overflow = false; // the emit pass never writes past the size the sizing pass counted

    // Once this fails, overflow stays set, tail stops linking and regcomp rejects the result.
    bool room(size_t n)
    {
        if (size_t(codeEnd - code) >= n)
            return true;
        overflow = true;
        return false;
    }

    // Appends a node with link 0, which reads as the end of a chain until tail fills it in.
    char* node(unsigned char op)
    {
        if (sizing)
        {
            size += 3;
            return dummy;
        }
        if (!room(3))
            return dummy;
        char* at = code;
        *code++ = char(op);
        *code++ = 0;
        *code++ = 0;
        return at;
    }

    void byte(char c)
    {
        if (sizing)
            ++size;
        else if (room(1))
            *code++ = c;
    }

    // A node in front of an operand already emitted.
    void insert(unsigned char op, char* operand)
    {
        if (sizing)
        {
            size += 3;
            return;
        }
        if (!room(3) || operand == dummy)
            return;
        // The operand moves up three bytes and the new node takes its old address, so the caller's
        // pointer now names the new node. Links inside the operand stay right because both ends
        // move together, and nothing outside links to it yet: branch does that after piece
        // returns.
        memmove(operand + 3, operand, size_t(code - operand));
        code += 3;
        operand[0] = char(op);
        operand[1] = 0;
        operand[2] = 0;
    }

    // Links the last node of the chain at p to value.
    void tail(char* p, const char* value)
    {
        if (sizing || overflow || p == dummy)
            return;
        char* scan = p;
        for (;;)
        {
            const char* next = nextOf(scan);
            if (!next)
                break;
            scan = const_cast<char*>(next);
        }
        // Example: a node at byte 10 linked to one at 300 has distance 290, stored as 0x01 and
        // 0x22. A BACK at 300 that leads to 10 stores the same 290, as nextOf subtracts it.
        long offset = opOf(scan) == BACK ? long(scan - value) : long(value - scan);
        scan[1] = char((offset >> 8) & 0x7F);
        scan[2] = char(offset & 0xFF);
    }

    // tail on the operand of a branch node; nothing for other nodes.
    void operandTail(char* p, const char* value)
    {
        if (sizing || !p || opOf(p) != BRANCH)
            return;
        tail(operandOf(p), value);
    }

    char* alternation(bool paren, int* flags);
    char* branch(int* flags);
    char* piece(int* flags);
    char* atom(int* flags);
};

// Parses branches separated by '|', either the whole pattern or the inside of one group. The
// result heads a chain: OPEN for a group, then the BRANCH nodes, then CLOSE or END.
char* Compiler::alternation(bool paren, int* flags)
{
    *flags = HASWIDTH;
    char* result = nullptr;
    int group = 0;
    if (paren)
    {
        if (groups >= kRegexGroups)
        {
            regreport("too many ()");
            return nullptr;
        }
        // The number is taken before the inside is parsed, so in "((a)b)" the outer group is 1 and
        // the inner one 2.
        group = groups++;
        result = node(uint8_t(OPEN + group));
    }
    int f;
    char* br = branch(&f);
    if (!br)
        return nullptr;
    if (result)
        tail(result, br);
    else
        result = br;
    // The whole has width only if all alternatives do, while one alternative that starts with a
    // repetition is enough for SPSTART.
    if (!(f & HASWIDTH))
        *flags &= ~HASWIDTH;
    *flags |= f & SPSTART;
    while (*parse == '|')
    {
        ++parse;
        br = branch(&f);
        if (!br)
            return nullptr;
        // tail walks to the end of the chain, so this hooks the branch behind the previous one.
        // run relies on that: a BRANCH whose link leads to another BRANCH still has an
        // alternative.
        tail(result, br);
        if (!(f & HASWIDTH))
            *flags &= ~HASWIDTH;
        *flags |= f & SPSTART;
    }
    char* ender = node(paren ? uint8_t(CLOSE + group) : uint8_t(END));
    tail(result, ender);
    // The last piece of each alternative must lead to the ender too, or a match would run off the
    // end of its operand. operandTail skips the nodes in the chain that are not branches.
    if (!sizing)
        for (const char* b = result; b; b = nextOf(b))
            operandTail(const_cast<char*>(b), ender);
    if (paren)
    {
        if (*parse++ != ')')
        {
            regreport("unterminated ()");
            return nullptr;
        }
    }
    else if (*parse != '\0')
    {
        // branch stops at '|', ')' or the end, and the loop above consumes each '|', so what can
        // be left here is a ')' without a partner.
        regreport(*parse == ')' ? "unmatched ()" : "internal error: junk on end");
        return nullptr;
    }
    return result;
}

// Parses one alternative: a BRANCH node whose operand is a chain of pieces. The end of that chain
// stays open until alternation, which knows the ender, closes it.
char* Compiler::branch(int* flags)
{
    *flags = WORST;
    char* result = node(BRANCH);
    char* chain = nullptr;
    while (*parse != '\0' && *parse != '|' && *parse != ')')
    {
        int f;
        char* latest = piece(&f);
        if (!latest)
            return nullptr;
        *flags |= f & HASWIDTH;
        if (!chain)
            *flags |= f & SPSTART;
        else
            tail(chain, latest);
        chain = latest;
    }
    // An empty alternative, as in "a|" or "()", still needs an operand for run to step into.
    if (!chain)
        node(NOTHING);
    return result;
}

// Parses an atom and the repetition character after it, if there is one. Operands one character
// wide get a compact node; the rest become loops of BRANCH and BACK. The atom is already emitted
// when the repetition is seen, hence insert.
char* Compiler::piece(int* flags)
{
    int f;
    char* result = atom(&f);
    if (!result)
        return nullptr;
    char op = *parse;
    if (!isRepeat(op))
    {
        *flags = f;
        return result;
    }
    // A loop over something that can match nothing would go round without moving through the text.
    // '?' tries its operand once at most, so that operand may be empty.
    if (!(f & HASWIDTH) && op != '?')
    {
        regreport("*+ operand could be empty");
        return nullptr;
    }
    *flags = op == '*' ? SPSTART : (op == '+' ? (HASWIDTH | SPSTART) : WORST);
    if (op == '*' && (f & SIMPLE))
        insert(STAR, result);
    else if (op == '*')
    {
        // x* is a branch of (x, back to the branch) or nothing.
        insert(BRANCH, result);
        // For "(ab)*" the bytes from result are: BRANCH at 0, the group at 3 to 17, BACK at 18,
        // BRANCH at 21, NOTHING at 24. BACK has to be joined to the operand first, because the
        // next call finds it by walking there and then sets its link 18 bytes back to result.
        operandTail(result, node(BACK));
        operandTail(result, result);
        tail(result, node(BRANCH));
        tail(result, node(NOTHING));
    }
    else if (op == '+' && (f & SIMPLE))
        insert(PLUS, result);
    else if (op == '+')
    {
        // x+ is x, then a branch of (back to x) or nothing.
        char* next = node(BRANCH);
        // The BACK added next lies in the operand of this BRANCH, outside the chain from result,
        // so the last tail below walks past the loop and not round it.
        tail(result, next);
        tail(node(BACK), result);
        tail(next, node(BRANCH));
        tail(result, node(NOTHING));
    }
    else
    {
        // x? is a branch of (x) or nothing.
        insert(BRANCH, result);
        tail(result, node(BRANCH));
        char* next = node(NOTHING);
        tail(result, next);
        operandTail(result, next);
    }
    ++parse;
    // A second repetition character, as in "a**" or "a+?", is refused, so '?' never asks for a
    // shorter match here.
    if (isRepeat(*parse))
    {
        regreport("nested *?+");
        return nullptr;
    }
    return result;
}

// Parses the smallest unit: an anchor, '.', a set, a group, a quoted character or a run of plain
// characters. Sets are stored spelled out, as a string of their members.
char* Compiler::atom(int* flags)
{
    *flags = WORST;
    char* result = nullptr;
    switch (*parse++)
    {
    case '^':
        return node(BOL);
    case '$':
        return node(EOL);
    case '.':
        *flags |= HASWIDTH | SIMPLE;
        return node(ANY);
    case '[':
    {
        if (*parse == '^')
        {
            result = node(ANYBUT);
            ++parse;
        }
        else
            result = node(ANYOF);
        // A ']' or '-' in first place is an ordinary member, so "[]a]" holds ']' and 'a'.
        if (*parse == ']' || *parse == '-')
            byte(*parse++);
        while (*parse != '\0' && *parse != ']')
        {
            if (*parse == '-')
            {
                ++parse;
                if (*parse == ']' || *parse == '\0')
                    byte('-');
                else
                {
                    // The lower end was stored before the '-' was read, so the range goes on with
                    // the next character: "a-d" adds b, c and d. The int type lets a range up to
                    // 255 end, where an unsigned char would wrap to 0.
                    int first = static_cast<unsigned char>(parse[-2]) + 1;
                    int last = static_cast<unsigned char>(*parse);
                    // Equal ends pass and add nothing: for "a-a", first is exactly one above last.
                    if (first > last + 1)
                    {
                        regreport("invalid [] range");
                        return nullptr;
                    }
                    for (; first <= last; ++first)
                        byte(char(first));
                    ++parse;
                }
            }
            else
                byte(*parse++);
        }
        byte('\0');
        if (*parse != ']')
        {
            regreport("unmatched []");
            return nullptr;
        }
        ++parse;
        *flags |= HASWIDTH | SIMPLE;
        return result;
    }
    case '(':
    {
        int f;
        result = alternation(true, &f);
        if (!result)
            return nullptr;
        *flags |= f & (HASWIDTH | SPSTART);
        return result;
    }
    // branch stops at these characters before it calls piece, so a pattern alone cannot bring them
    // here.
    case '\0':
    case '|':
    case ')':
        regreport("internal error: \\0|) unexpected");
        return nullptr;
    case '?':
    case '+':
    case '*':
        regreport("?+* follows nothing");
        return nullptr;
    case '\\':
        // Without this test the terminator would be taken as the quoted character and parsing
        // would go on behind the pattern.
        if (*parse == '\0')
        {
            regreport("trailing \\");
            return nullptr;
        }
        result = node(EXACTLY);
        byte(*parse++);
        byte('\0');
        *flags |= HASWIDTH | SIMPLE;
        return result;
    default:
    {
        --parse;
        size_t length = strcspn(parse, kMeta);
        if (length == 0)
        {
            regreport("internal error: strcspn 0");
            return nullptr;
        }
        // A repetition after a run applies to its last character alone.
        if (length > 1 && isRepeat(parse[length]))
            --length;
        *flags |= HASWIDTH;
        // Example: "abc*" gives a node for "ab" here and leaves 'c' to the next call, where it is
        // a single character and can take STAR.
        if (length == 1)
            *flags |= SIMPLE;
        result = node(EXACTLY);
        for (; length > 0; --length)
            byte(*parse++);
        byte('\0');
        return result;
    }
    }
}

// Runs the sizing pass; 0 when the pattern does not compile.
size_t programSize(const char* pattern)
{
    Compiler c;
    c.parse = pattern;
    c.sizing = true;
    c.size = 1; // the magic byte
    int flags;
    if (!c.alternation(false, &flags))
        return 0;
    if (c.size >= kMaxProgram)
    {
        regreport("regexp too big");
        return 0;
    }
    // For "abc" this is 14: the magic byte, 3 for BRANCH, 3 + 4 for EXACTLY with its text and
    // zero, and 3 for END.
    return c.size;
}

// ---- matcher: an explicit backtracking stack, so deep or long matches cannot overflow
// the thread's stack.

struct Choice
{
    enum Kind : unsigned char
    {
        kBranch,  // try the alternative at node
        kRepeat,  // a compact repetition: try count - 1 next
        kRestore, // undo a group record
    } kind;
    const char* node;
    // Text position to return to; for kRestore the old value of *slot, which may be null.
    const char* position;
    long count;
    const char** slot;
};

// Runs the program for one regexec call. The stack's memory is kept from one start position to the
// next and freed in the destructor; copying is disabled because two objects would free the same
// block.
class Matcher
{
public:
    Matcher(kqRegexProgram* program, const char* bol) : _program(program), _bol(bol) {}
    ~Matcher() { kqFreeMemory(_stack); }
    Matcher(const Matcher&) = delete;
    Matcher& operator=(const Matcher&) = delete;

    // 1 match, 0 no match, -1 error (reported).
    int run(const char* start, const char** end);
    // Not reset between runs, so steps spent on earlier start positions count against later ones.
    // After 1000 starts the limit is 4,000,000 + 64 * 1000 = 4,064,000 steps in total.
    long steps = 0;
    long budget = kRegexStepBudget;

private:
    bool push(const Choice& c);
    long repeatCount(const char* node, const char* position);

    kqRegexProgram* _program;
    const char* _bol;
    Choice* _stack = nullptr;
    long _count = 0;
    long _capacity = 0;
};

constexpr long kMaxStack = 1 << 20;

// False when the limit is reached or memory runs out. run then reports an error and gives up,
// since a lost choice could turn a match into a miss.
bool Matcher::push(const Choice& c)
{
    if (_count == _capacity)
    {
        if (_capacity >= kMaxStack)
            return false;
        long capacity = _capacity ? _capacity * 2 : 64;
        void* grown = kqDefaultReallocate(_stack, size_t(capacity) * sizeof(Choice));
        if (!grown)
            return false;
        _stack = static_cast<Choice*>(grown);
        _capacity = capacity;
    }
    _stack[_count++] = c;
    return true;
}

// Counts how many characters from position on the one-character operand accepts, without moving.
// Sets are plain strings, so strspn and strcspn can do the work, and both stop at the end of the
// text.
long Matcher::repeatCount(const char* node, const char* position)
{
    const char* operand = operandOf(node);
    switch (opOf(node))
    {
    case ANY:
        return long(strlen(position));
    case EXACTLY:
    {
        long n = 0;
        while (position[n] != '\0' && position[n] == *operand)
            ++n;
        return n;
    }
    case ANYOF:
        return long(strspn(position, operand));
    case ANYBUT:
        return long(strcspn(position, operand));
    default:
        regreport("internal error: bad call of regrepeat");
        return 0;
    }
}

// Walks the nodes from one start position. A node either succeeds, perhaps moving position
// forward, or sets failed; a failure pops the newest choice and goes on from there.
int Matcher::run(const char* start, const char** end)
{
    // One search's budget: a fixed amount plus an allowance per start position, so a long
    // text's many cheap attempts fit and many costly ones together still end.
    _count = 0;
    budget += kRegexStepsPerStart;
    const char* scan = _program->program + 1;
    const char* position = start;
    for (;;)
    {
        bool failed = false;
        if (++steps > budget)
        {
            regreport("regexp too complex");
            return -1;
        }
        if (!scan)
        {
            regreport("corrupted pointers");
            return -1;
        }
        const char* next = nextOf(scan);
        unsigned char op = opOf(scan);
        switch (op)
        {
        case END:
            *end = position;
            return 1;
        case BOL:
            // Compared with the start of the whole text, so '^' does not match after a line break.
            failed = position != _bol;
            break;
        case EOL:
            failed = *position != '\0';
            break;
        case ANY:
            failed = *position == '\0';
            if (!failed)
                ++position;
            break;
        case ANYOF:
            // The terminator is tested first because strchr also finds the zero that ends the set,
            // which would let a set match at the end of the text.
            failed = *position == '\0' || !strchr(operandOf(scan), *position);
            if (!failed)
                ++position;
            break;
        case ANYBUT:
            failed = *position == '\0' || strchr(operandOf(scan), *position);
            if (!failed)
                ++position;
            break;
        case EXACTLY:
        {
            const char* literal = operandOf(scan);
            size_t length = strlen(literal);
            // strncmp stops at the text's terminator, so a literal longer than the rest fails
            // without reading further.
            failed = *literal != *position || strncmp(literal, position, length) != 0;
            if (!failed)
                position += length;
            break;
        }
        case NOTHING:
        case BACK:
            break;
        case BRANCH:
            // One pending alternative is stored at a time; backtracking into it stores the one
            // after. The last alternative pushes nothing, as its link leads to something other
            // than a BRANCH.
            if (next && opOf(next) == BRANCH && !push({Choice::kBranch, next, position, 0, nullptr}))
            {
                regreport("regexp too complex");
                return -1;
            }
            next = operandOf(scan);
            break;
        case STAR:
        case PLUS:
        {
            long minimum = op == STAR ? 0 : 1;
            long count = repeatCount(operandOf(scan), position);
            // Longest run first, backing off one character at a time.
            char follow = (next && opOf(next) == EXACTLY) ? *operandOf(next) : '\0';
            // Skips counts after which the following literal cannot begin. For ".*c" on "abcab"
            // the run is 5 long, and positions 5, 4 and 3 hold no 'c', so count drops to 2 at
            // once. Testing minimum first keeps count from indexing below 0.
            while (count >= minimum && follow != '\0' && position[count] != follow)
                --count;
            if (count < minimum)
            {
                failed = true;
                break;
            }
            // The choice keeps the start of the run, so each shorter count is measured from the
            // same place.
            if (count > minimum && !push({Choice::kRepeat, scan, position, count - 1, nullptr}))
            {
                regreport("regexp too complex");
                return -1;
            }
            position += count;
            break;
        }
        default:
            if (op > OPEN && op < OPEN + kRegexGroups)
            {
                // The last pass on the successful path wins: record now, undo on backtrack.
                const char** slot = &_program->startp[op - OPEN];
                // With "(a|b)*" on "ab", a third pass sets startp[1] to the end of the text before
                // it fails. Popping this entry brings back the start of 'b', so group 1 ends up as
                // "b".
                if (!push({Choice::kRestore, nullptr, *slot, 0, slot}))
                {
                    regreport("regexp too complex");
                    return -1;
                }
                *slot = position;
            }
            else if (op > CLOSE && op < CLOSE + kRegexGroups)
            {
                const char** slot = &_program->endp[op - CLOSE];
                if (!push({Choice::kRestore, nullptr, *slot, 0, slot}))
                {
                    regreport("regexp too complex");
                    return -1;
                }
                *slot = position;
            }
            else
            {
                regreport("regexp corruption");
                return -1;
            }
            break;
        }
        if (!failed)
        {
            scan = next;
            continue;
        }
        // Backtrack to the newest choice.
        for (;;)
        {
            // Nothing is left to try from this start position; the group records have been undone
            // on the way.
            if (_count == 0)
                return 0;
            Choice c = _stack[--_count];
            if (c.kind == Choice::kRestore)
            {
                *c.slot = c.position;
                continue;
            }
            if (c.kind == Choice::kBranch)
            {
                const char* after = nextOf(c.node);
                if (after && opOf(after) == BRANCH && !push({Choice::kBranch, after, c.position, 0, nullptr}))
                {
                    regreport("regexp too complex");
                    return -1;
                }
                scan = operandOf(c.node);
                position = c.position;
                break;
            }
            // A compact repetition backing off.
            const char* repeatNext = nextOf(c.node);
            char follow = (repeatNext && opOf(repeatNext) == EXACTLY) ? *operandOf(repeatNext) : '\0';
            long count = c.count;
            long minimum = opOf(c.node) == STAR ? 0 : 1;
            while (count >= minimum && follow != '\0' && c.position[count] != follow)
                --count;
            // The shorter counts are used up, so an older choice is needed.
            if (count < minimum)
                continue;
            if (count > minimum && !push({Choice::kRepeat, c.node, c.position, count - 1, nullptr}))
            {
                regreport("regexp too complex");
                return -1;
            }
            scan = repeatNext;
            position = c.position + count;
            break;
        }
    }
}
} // namespace

void kqRegexSilentHandler(const char*) {}

void regreport(const char* message)
{
    // The handler runs on the reporting thread, before regreport returns.
    gHandler.load()(message ? message : "");
}

kqRegexErrorHandler regsethandler(kqRegexErrorHandler handler)
{
    return gHandler.exchange(handler ? handler : &defaultHandler);
}

size_t regcompsize(const char* pattern)
{
    if (!pattern)
        return 0;
    size_t size = programSize(pattern);
    return size ? offsetof(kqRegexProgram, program) + size : 0;
}

// Caller's storage must hold regcompsize bytes and be aligned for kqRegexProgram. It stays the
// caller's on failure, while a block allocated here is freed again.
kqRegexProgram* regcomp(const char* pattern, void* storage)
{
    if (!pattern)
    {
        regreport("NULL argument to regcomp");
        return nullptr;
    }
    size_t size = programSize(pattern);
    if (!size)
        return nullptr;
    size_t total = offsetof(kqRegexProgram, program) + size;
    bool owned = storage == nullptr;
    void* block = storage ? storage : kqDefaultAllocate(total, alignof(kqRegexProgram));
    if (!block)
    {
        regreport("out of space");
        return nullptr;
    }
    memset(block, 0, total);
    auto* program = static_cast<kqRegexProgram*>(block);

    Compiler c;
    c.parse = pattern;
    c.sizing = false;
    c.code = program->program;
    c.codeEnd = program->program + size;
    c.byte(char(kRegexMagic));
    int flags;
    // Both passes make the same decisions, so the emit pass has to end exactly at codeEnd; ending
    // elsewhere counts as an error even when parsing succeeded.
    if (!c.alternation(false, &flags) || c.overflow || c.code != c.codeEnd)
    {
        if (c.overflow || c.code != c.codeEnd)
            regreport("internal error: junk on end");
        if (owned)
            kqFreeMemory(block);
        return nullptr;
    }

    // Optimisations, valid only when there is one top-level branch.
    program->regstart = '\0';
    program->reganch = 0;
    program->regmust = nullptr;
    program->regmlen = 0;
    const char* scan = program->program + 1;
    const char* afterFirst = nextOf(scan);
    // A first BRANCH that links straight to END has no alternatives, so what its operand demands
    // holds for the whole pattern. With "a|b" neither letter is required.
    if (afterFirst && opOf(afterFirst) == END)
    {
        scan = operandOf(scan);
        if (opOf(scan) == EXACTLY)
            program->regstart = *operandOf(scan);
        else if (opOf(scan) == BOL)
            program->reganch = 1;
        if (flags & SPSTART)
        {
            const char* longest = nullptr;
            size_t length = 0;
            // Follows the links alone and does not enter the operands of repeated parts, so the
            // literals seen are ones a match must pass: "x*ab" gives "ab". Of equally long
            // literals the later one wins.
            for (; scan; scan = nextOf(scan))
                if (opOf(scan) == EXACTLY && strlen(operandOf(scan)) >= length)
                {
                    longest = operandOf(scan);
                    length = strlen(longest);
                }
            program->regmust = longest;
            program->regmlen = int(length);
        }
    }
    return program;
}

// Group pointers lead into text, so they mean something only after a return of 1 and while text
// lives. An error during matching is reported and returned as 0, like no match.
int regexec(kqRegexProgram* program, const char* text)
{
    if (!program || !text)
    {
        regreport("NULL argument to regexec");
        return 0;
    }
    if (static_cast<unsigned char>(program->program[0]) != kRegexMagic)
    {
        regreport("corrupted regexp");
        return 0;
    }
    if (program->regmust && !strstr(text, program->regmust))
        return 0;
    Matcher matcher(program, text);
    // Clears the records of the previous start position and, on success, adds the whole match as
    // group 0, which has no OPEN or CLOSE node.
    auto attempt = [&](const char* at) -> int
    {
        for (int i = 0; i < kRegexGroups; ++i)
        {
            program->startp[i] = nullptr;
            program->endp[i] = nullptr;
        }
        const char* end = nullptr;
        int r = matcher.run(at, &end);
        if (r == 1)
        {
            program->startp[0] = at;
            program->endp[0] = end;
        }
        return r;
    };
    if (program->reganch)
        return attempt(text) == 1 ? 1 : 0;
    if (program->regstart != '\0')
    {
        // strchr jumps to the next possible start. s + 1 is still inside the text, because s
        // points at a character that is not the terminator.
        for (const char* s = strchr(text, program->regstart); s; s = strchr(s + 1, program->regstart))
        {
            // The -1 of an error ends the search as well, so a spent budget is not reported again
            // for each later position.
            int r = attempt(s);
            if (r != 0)
                return r == 1 ? 1 : 0;
        }
        return 0;
    }
    // The loop also tries the terminator itself, so "$" can match at the end and "x*" in an empty
    // text. The text "ab" gets up to three attempts, at 0, 1 and 2.
    const char* s = text;
    do
    {
        int r = attempt(s);
        if (r != 0)
            return r == 1 ? 1 : 0;
    } while (*s++ != '\0');
    return 0;
}

} // namespace Vyx::Core
