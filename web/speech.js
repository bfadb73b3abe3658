// What a screen reader is told, whether or not the terminal's own screen-reader mode is on: each
// line that namesort writes (the prompt too, once namesort waits after it), and how the run
// ended, as text, without what only tells the terminal how to draw it.
'use strict';

((root, make) => {
    if (typeof module === 'object' && module.exports) {
        module.exports = make();
    } else {
        root.NamesortSpeech = make();
    }
})(typeof self === 'object' ? self : this, () => {
    // What a terminal takes for drawing, not text: its escape sequences (CSI, OSC, DCS and the
    // others, to their end), and the control characters but the line end and the tab.
    const drawing =
        // eslint-disable-next-line no-control-regex
        /\x1b(?:\[[0-?]*[ -/]*[@-~]|[\]PX^_][^\x07\x1b]*(?:\x07|\x1b\\)?|[ -/]*[0-~])|[\x00-\x08\x0b-\x1f\x7f]/g;

    class Transcript {
        // `say(line)` is called for each line to be heard.
        constructor(say) {
            this.say = say;
            this.decoder = new TextDecoder();
            this.line = '';
        }

        // Bytes that namesort wrote; a letter split between two writes is heard whole.
        wrote(bytes) {
            this.text(this.decoder.decode(bytes, { stream: true }));
        }

        // The page's own text.
        text(text) {
            // A sequence may end in a later write: a line is cleaned only once it is whole.
            const lines = (this.line + text).split('\n');
            this.line = lines.pop();
            lines.forEach((line) => this.sayLine(line));
        }

        // Namesort waits, or the run has ended: what it wrote of a line so far, a prompt, is
        // heard now.
        flush() {
            this.sayLine(this.line);
            this.line = '';
        }

        sayLine(line) {
            const text = line.replace(drawing, '').replace(/\t/g, ' ').trimEnd();
            if (text.trim() !== '') {
                this.say(text);
            }
        }
    }

    // What a line being typed holds, as it is to be heard once a key has erased part of it.
    const lineLeft = (bytes) => {
        const text = new TextDecoder().decode(Uint8Array.from(bytes)).replace(drawing, '');
        return text.trim() === '' ? 'nothing typed' : text.trimEnd();
    };

    return { Transcript, lineLeft };
});
