// What the page's keys and input methods give namesort (web/keys.js): which keys are the
// browser's on each layout, what an input method's commits type, and that no UTF-16 half on its
// own reaches the line.
'use strict';

const assert = require('node:assert/strict');
const path = require('node:path');
const { test } = require('node:test');
const { shortcut, wholeCharacters, InputMethod } = require(path.join(__dirname, 'keys.js'));

// A key as the browser reports it: its letter on the layout, its place, and the modifiers held.
const key = (keyName, code, ...modifiers) => ({
    key: keyName,
    code,
    ...Object.fromEntries(modifiers.map((modifier) => [`${modifier}Key`, true])),
});

// name, key, text selected, what it does
// prettier-ignore
const shortcuts = [
    ['CtrlCOverASelectionCopies', key('c', 'KeyC', 'ctrl'), true, 'browser'],
    ['CtrlCWithoutASelectionIsTheTerminals', key('c', 'KeyC', 'ctrl'), false, 'terminal'],
    ['CtrlShiftCCopies', key('C', 'KeyC', 'ctrl', 'shift'), false, 'browser'],
    ['CtrlVPastes', key('v', 'KeyV', 'ctrl'), false, 'browser'],
    ['CtrlShiftVPastes', key('V', 'KeyV', 'ctrl', 'shift'), false, 'browser'],
    ['ShiftInsertPastes', key('Insert', 'Insert', 'shift'), false, 'browser'],
    ['CtrlInsertCopies', key('Insert', 'Insert', 'ctrl'), true, 'browser'],
    ['DvoraksCtrlCCopies', key('c', 'KeyI', 'ctrl'), true, 'browser'],
    ['DvoraksCtrlVPastes', key('v', 'Period', 'ctrl'), false, 'browser'],
    ['DvoraksKeyWhereQwertyHasCIsItsJ', key('j', 'KeyC', 'ctrl'), true, 'terminal'],
    ['DvoraksKeyWhereQwertyHasVIsItsK', key('k', 'KeyV', 'ctrl'), false, 'terminal'],
    ['AzertysCtrlVPastes', key('v', 'KeyV', 'ctrl'), false, 'browser'],
    ['AzertysCtrlQIsTheTerminals', key('q', 'KeyA', 'ctrl'), true, 'terminal'],
    ['ACyrillicLayoutsCtrlCCopiesByPlace', key('\u0441', 'KeyC', 'ctrl'), true, 'browser'],
    ['ACyrillicLayoutsCtrlVPastesByPlace', key('\u043c', 'KeyV', 'ctrl'), false, 'browser'],
    ['AltGrVIsALetterNotAPaste', key('v', 'KeyV', 'ctrl', 'alt'), false, 'terminal'],
    ['TabMovesTheFocus', key('Tab', 'Tab'), false, 'browser'],
    ['ShiftTabMovesItBack', key('Tab', 'Tab', 'shift'), false, 'browser'],
    ['CtrlBackspaceErasesAWord', key('Backspace', 'Backspace', 'ctrl'), false, 'erase word'],
    ['AltBackspaceErasesAWord', key('Backspace', 'Backspace', 'alt'), false, 'erase word'],
    ['BackspaceIsTheTerminals', key('Backspace', 'Backspace'), false, 'terminal'],
    ['CtrlAltBackspaceIsTheTerminals', key('Backspace', 'Backspace', 'ctrl', 'alt'), false, 'terminal'],
    ['CtrlDIsTheTerminals', key('d', 'KeyD', 'ctrl'), true, 'terminal'],
];
for (const [name, event, selected, does] of shortcuts) {
    test(name, () => assert.equal(shortcut(event, selected), does));
}

// name, text handed on, what the line gets
// prettier-ignore
const characters = [
    ['ALetterBeyondTheBmpIsWhole', '\u{1f600}', '\u{1f600}'],
    ['ItsSecondHalfAgainIsNothing', '\u{1f600}\ude00', '\u{1f600}'],
    ['AFirstHalfAloneIsNothing', 'a\ud83db', 'ab'],
    ['TextWithoutHalvesIsAsItIs', 'Zo\u00eb \u5c71\u7530', 'Zo\u00eb \u5c71\u7530'],
];
for (const [name, data, kept] of characters) {
    test(name, () => assert.equal(wholeCharacters(data), kept));
}

// The events that an input method sends the terminal's text field, as [type, fields].
const keyDown = (keyCode) => ['keydown', { keyCode }];
const input = (inputType, data, field) => ['input', { inputType, data, field }];

// name, the field's text before, the events, what is typed, the events taken from the terminal,
// the field's text after
// prettier-ignore
const methods = [
    ['TextTypedAfterAKeyTheMethodTookIsCommitted', 'Smith,\u00a0', [keyDown(229), input('insertText', '\u{1f600}', 'Smith,\u00a0\u{1f600}')], ['\u{1f600}'], ['input'], 'Smith,\u00a0'],
    ['ACompositionNeverBegunEndsInACommit', 'ab', [input('insertFromComposition', '\u00e9', 'ab\u00e9'), ['compositionend', {}]], ['\u00e9'], ['input', 'compositionend'], 'ab\u00e9'],
    ['ACompositionThatBeganIsTheTerminals', 'ab', [['compositionstart', {}], keyDown(229), input('insertCompositionText', '\u3084', 'ab\u3084'), input('insertFromComposition', '\u3084', 'ab\u3084'), ['compositionend', {}]], [], [], 'ab\u3084'],
    ['AKeysOwnTextIsTheTerminals', 'ab', [keyDown(67), input('insertText', 'c', 'abc')], [], [], 'abc'],
    ['OnlyTheTextAfterTheTakenKeyIsCommitted', 'ab', [keyDown(229), input('insertText', 'c', 'abc'), input('insertText', 'd', 'abd')], ['c'], ['input'], 'abd'],
];
for (const [name, before, events, typed, taken, after] of methods) {
    test(name, () => {
        const field = { value: before };
        const got = [];
        const method = new InputMethod(field, (data) => got.push(data));
        const handlers = {
            compositionstart: () => method.compositionStart(),
            keydown: (event) => method.keyDown(event),
            input: (event) => method.input(event),
            compositionend: (event) => method.compositionEnd(event),
        };
        const takenTypes = [];
        for (const [type, fields] of events) {
            if ('field' in fields) {
                field.value = fields.field;
            }
            if (handlers[type](fields)) {
                takenTypes.push(type);
            }
        }
        assert.deepEqual(
            { typed: got, taken: takenTypes, field: field.value },
            { typed, taken, field: after },
        );
    });
}
