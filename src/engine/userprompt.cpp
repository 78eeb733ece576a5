#include "engine/userprompt.h"

IUserPrompt& TSilentPrompt::Or(IUserPrompt* prompt) {
    // Stateless: one instance serves every caller without an answerer.
    static TSilentPrompt silent;
    return prompt ? *prompt : silent;
}
