// What the page's keys and input methods give namesort, and which keys it leaves to the browser.
// It knows nothing of the page: the page hands it the browser's events and a terminal's text
// field, and types what it is told to.
'use strict';

((root, make) => {
    if (typeof module === 'object' && module.exports) {
        module.exports = make();
    } else {
        root.NamesortKeys = make();
    }
})(typeof self === 'object' ? self : this, () => {
    // The letter a shortcut's key gives on the person's layout, as the browser takes it for its
    // own shortcuts: the layout's letter where it is a Latin one (Ctrl+C is where C is on
    // Dvorak or AZERTY), else the key's place on a US keyboard (a Cyrillic layout's С is C).
    function letterOf(event) {
        if (/^[a-z]$/i.test(event.key ?? '')) {
            return event.key.toLowerCase();
        }
        return /^Key([A-Z])$/.exec(event.code ?? '')?.[1].toLowerCase() ?? '';
    }

    // What a key that the terminal would take does instead, as keys do in any page:
    // 'browser' leaves it to the browser (Tab moves the focus, copy and paste), 'erase word'
    // erases a word (Ctrl+Backspace and Alt+Backspace, as in a browser's own text fields, which
    // keep Ctrl-W for themselves where they can: it closes the tab), and 'terminal' is the
    // terminal's. Ctrl+C copies while text is selected; without a selection it interrupts, as
    // in a terminal window.
    function shortcut(event, hasSelection) {
        const only = (...modifiers) =>
            ['ctrlKey', 'altKey', 'shiftKey', 'metaKey'].every(
                (modifier) => Boolean(event[modifier]) === modifiers.includes(modifier),
            );
        const letter = letterOf(event);
        const tab = event.key === 'Tab' || event.code === 'Tab';
        const paste =
            (letter === 'v' && (only('ctrlKey') || only('ctrlKey', 'shiftKey'))) ||
            (event.key === 'Insert' && only('shiftKey'));
        const copy =
            (event.key === 'Insert' && only('ctrlKey')) ||
            (letter === 'c' && only('ctrlKey', 'shiftKey')) ||
            (letter === 'c' && only('ctrlKey') && hasSelection);
        if (tab || paste || copy) {
            return 'browser';
        }
        if (event.key === 'Backspace' && (only('ctrlKey') || only('altKey'))) {
            return 'erase word';
        }
        return 'terminal';
    }

    // Whole characters, not UTF-16 halves: Backspace takes back what a person typed. A half on
    // its own is no text: WebKit hands the terminal the second half of a letter beyond the BMP
    // again, after the whole letter.
    const wholeCharacters = (data) => data.replace(/\p{Surrogate}/gu, '');

    // An input method can commit text with no composition begun (WebKitGTK does, for an emoji
    // from its picker or a key beyond the keyboard's: 2.50 as the end of a composition, 2.54 as
    // text typed after a key that it took, 229), and its editing may turn the space before
    // into a no-break space: the terminal, which finds what was typed by comparing its text
    // field with the one before, would hand on all the field held. So what was committed is
    // typed here, and the field given back as it was, so that the terminal finds nothing more;
    // a composition that began is the terminal's. Each handler says whether it took the event
    // (which the terminal must then not see).
    class InputMethod {
        constructor(textField, typed) {
            this.textField = textField;
            this.typed = typed;
            this.composing = false;
            this.fieldBefore = null; // as a key that an input method took came down
        }

        compositionStart() {
            this.composing = true;
            return false;
        }

        keyDown(event) {
            this.fieldBefore =
                event.keyCode === 229 && !this.composing ? this.textField.value : null;
            return false;
        }

        input(event) {
            const committed =
                event.inputType === 'insertFromComposition' ||
                (event.inputType === 'insertText' && this.fieldBefore !== null);
            const taken = !this.composing && committed;
            if (taken) {
                this.typed(event.data ?? '');
                if (this.fieldBefore !== null) {
                    this.textField.value = this.fieldBefore;
                }
            }
            this.fieldBefore = null;
            return taken;
        }

        compositionEnd() {
            const taken = !this.composing;
            this.composing = false;
            return taken;
        }
    }

    return { shortcut, wholeCharacters, InputMethod };
});
