// The reference models' tokenizer: the words of a text between the
// characters that separate them, empty words dropped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace prjgen::fuzz {

template <typename Separates>
std::vector<std::string> words_of(std::string_view text, Separates separates) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (separates(c)) {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

}  // namespace prjgen::fuzz
